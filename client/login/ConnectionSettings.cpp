#include "login/ConnectionSettings.h"

#include "db/Errors.h"

#include <QFile>
#include <QSaveFile>

QString ConnectionSettings::readValue(const QString& line, const QString& key)
{
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return {};
    const QString piece = line.mid(at + key.size(), 256);
    const qsizetype hash = piece.indexOf('#');
    return hash < 0 ? QString() : piece.left(hash);
}

ConnectionSettings ConnectionSettings::fromLine(const QString& line)
{
    ConnectionSettings s;
    s.userName = readValue(line, "UN:");
    s.server = readValue(line, "SQ:");
    s.database = readValue(line, "DB:");
    s.dbUser = readValue(line, "DU:");
    s.dbPassword = readValue(line, "DP:");
    return s;
}

QString ConnectionSettings::toLine() const
{
    return "UN:" + userName + "#SQ:" + server + "#DB:" + database + "#DU:" + dbUser + "#DP:" + dbPassword + "##";
}

std::optional<ConnectionSettings> ConnectionSettings::load(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    QByteArray first = f.readLine();
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    return fromLine(QString::fromUtf8(first));
}

void ConnectionSettings::save(const QString& path) const
{
    // The new file takes the old one's place only once it is complete: a failed write must not
    // lose the stored database password. Unbuffered, a short write (a full disk) shows in the count
    // that write() returns; a buffered flush lets the rest go unwritten without an error.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    const QByteArray bytes = (toLine() + "\r\n").toUtf8();
    const qint64 written = f.write(bytes);
    if (written >= 0 && written < bytes.size())
        throw FileError(QStringLiteral("Cannot write file \"%1\". Only part of it could be written.").arg(path));
    if (written < 0 || !f.commit())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}
