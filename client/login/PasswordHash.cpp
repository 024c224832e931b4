/*
 * Turns passwords into salted Argon2id strings and checks typed text against them. Both directions
 * upper-case the text before encoding it as UTF-8, so letter case makes no difference to a login.
 */
#include "login/PasswordHash.h"

#include "db/Errors.h"

#include <sodium.h>

namespace {
void ensureSodium()
{
    // The static runs this once per process and keeps the outcome, so after a failure each later
    // call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError("The password library could not be started.");
}
} // namespace

namespace PasswordHash {

QString hash(const QString& password)
{
    ensureSodium();
    const QByteArray pw = password.toUpper().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // A fresh random salt goes into the string, so equal passwords give different hashes; only
    // verify can compare them.
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError("Out of memory while protecting the password.");
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool verify(const QString& stored, const QString& typed)
{
    if (!isHash(stored))
        return stored.compare(typed, Qt::CaseInsensitive) == 0;
    ensureSodium();
    const QByteArray h = stored.toLatin1();
    const QByteArray pw = typed.toUpper().toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

} // namespace PasswordHash
