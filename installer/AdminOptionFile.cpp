/*
 * Puts a password into a new option file: the value is escaped and quoted, written below a
 * [client] heading, and the file's path handed back.
 */
#include "AdminOptionFile.h"

#include "InstallError.h"

#include <QTemporaryFile>

// Goes through value once, so a backslash added here is not escaped again: a\b"c becomes
// "a\\b\"c".
QString optionFileValue(const QString& value)
{
    QString s;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            s += QLatin1String("\\\\");
            break;
        case '"':
            s += QLatin1String("\\\"");
            break;
        case '\n':
            s += QLatin1String("\\n");
            break;
        case '\r':
            s += QLatin1String("\\r");
            break;
        case '\t':
            s += QLatin1String("\\t");
            break;
        default:
            s += c;
        }
    }
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString writeAdminOptionFile(const QString& password, const QString& dir)
{
    // A temporary file is created readable by its owner only; the script removes it when done.
    QTemporaryFile f(dir + QStringLiteral("/vellumark-admin-XXXXXX.cnf"));
    // The file must outlive this object, because the caller gets only its path.
    f.setAutoRemove(false);
    const QByteArray text = "[client]\npassword=" + optionFileValue(password).toUtf8() + "\n";
    // The permissions are set before the password is written, and the flush makes a late write
    // error show here.
    if (!f.open() || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(text) != text.size() || !f.flush()) {
        // The message is taken first, since remove() can reset the file's error.
        const QString error = f.errorString();
        f.remove();
        throw InstallError(QStringLiteral("Cannot write the server's option file in %1: %2").arg(dir, error));
    }
    return f.fileName();
}
