#include "login/StoredPasswords.h"

#include "db/Query.h"
#include "db/Transaction.h"
#include "login/PasswordHash.h"

#include <QList>

QList<PlainPassword> readPlainPasswords(Database& db)
{
    QList<PlainPassword> plain;
    Query q(db, "select UserName, password from users where password not like '$argon2%'");
    q.open();
    for (; !q.eof(); q.next())
        if (!PasswordHash::isHash(q.text("password")))
            plain.append({q.text("UserName"), q.text("password")});
    return plain;
}

int hashPlainPasswords(Database& db, std::optional<QList<PlainPassword>> read)
{
    struct Plain {
        QString name, stored, hash;
    };
    QList<Plain> plain;
    for (const PlainPassword& p : read ? *read : readPlainPasswords(db))
        plain.append({p.name, p.stored, {}});
    if (plain.isEmpty())
        return 0;
    // Hashing takes a moment per password: done before any row is locked.
    for (Plain& p : plain)
        p.hash = PasswordHash::hash(p.stored);
    return runInTransaction(db, [&] {
        int replaced = 0;
        for (const Plain& p : plain) {
            // A password changed since it was read (by Set Password, or the user's own login) stays.
            Query q(db, "update users set password = :hash where UserName = :UserName and password = :stored");
            q.bindText("hash", p.hash);
            q.bindText("UserName", p.name);
            q.bindText("stored", p.stored);
            q.exec();
            replaced += q.rowsAffected();
        }
        return replaced;
    });
}
