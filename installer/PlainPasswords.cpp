/*
 * Replaces plain-text passwords in the users table with Argon2 hashes and returns how many rows
 * changed. It checks that the password column exists, reads the rows without a hash, hashes them
 * in memory and writes them back in one transaction. Hashed rows are known by their prefix, so a
 * second run leaves them alone.
 */
#include "PlainPasswords.h"

#include "DatabaseUser.h"
#include "InstallError.h"

#include <QList>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <sodium.h>

namespace {
const QString HashPrefix = QStringLiteral("$argon2");

QString hashOf(const QString& password)
{
    // Returns 1 when the library is already running, so calling it for each password is fine.
    if (sodium_init() < 0)
        throw InstallError(QStringLiteral("The password library could not be started."));
    // The hash covers the upper-case form, "SECRET" for a stored "Secret", so a login check must
    // convert its input likewise.
    const QByteArray pw = password.toUpper().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw InstallError(QStringLiteral("Out of memory while protecting the passwords."));
    return QString::fromLatin1(out);
}

// The server's message only: the statements carry passwords.
[[noreturn]] void refused(const QSqlError& error)
{
    throw InstallError(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}
} // namespace

int hashPlainPasswords(QSqlDatabase& db, const QString& database)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = ? "
                             "AND table_name = 'users' AND column_name = 'password'"));
    q.addBindValue(database);
    if (!q.exec())
        refused(q.lastError());
    if (!q.next() || q.value(0).toInt() == 0)
        return 0;

    const QString users = sqlName(database) + QStringLiteral(".users");
    struct Plain {
        QString name, stored, hash;
    };
    QList<Plain> plain;
    // Rows with a NULL password are not selected, because NOT LIKE yields NULL for them.
    if (!q.exec(QStringLiteral("SELECT UserName, password FROM %1 WHERE password NOT LIKE '$argon2%'").arg(users)))
        refused(q.lastError());
    while (q.next())
        if (!q.value(1).toString().startsWith(HashPrefix))
            plain.append({q.value(0).toString(), q.value(1).toString(), {}});
    if (plain.isEmpty())
        return 0;
    // Hashing is slow by design, so it is finished before the transaction opens and holds no
    // locks.
    for (Plain& p : plain)
        p.hash = hashOf(p.stored);

    if (!db.transaction())
        refused(db.lastError());
    // refused() throws, and this guard then undoes the updates already made; it is dismissed only
    // after the commit succeeds.
    auto rollback = qScopeGuard([&db] { db.rollback(); });
    int replaced = 0;
    // Matching the old password too leaves a row alone, and uncounted, if it was changed since it
    // was read.
    q.prepare(QStringLiteral("UPDATE %1 SET password = ? WHERE UserName = ? AND password = ?").arg(users));
    for (const Plain& p : plain) {
        q.addBindValue(p.hash);
        q.addBindValue(p.name);
        q.addBindValue(p.stored);
        if (!q.exec())
            refused(q.lastError());
        replaced += q.numRowsAffected();
    }
    if (!db.commit())
        refused(db.lastError());
    rollback.dismiss();
    return replaced;
}
