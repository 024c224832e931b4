#pragma once
// Stored passwords are Argon2id hashes (libsodium's string form) of the upper-cased password.

#include <QString>

namespace PasswordHash {
QString hash(const QString& password);
// True when stored holds a hash (as opposed to a password kept in the clear by an older installation).
bool isHash(const QString& stored);
// Checks typed against stored: a hash is verified; a plain stored value is compared as the
// database would (without regard to case).
bool verify(const QString& stored, const QString& typed);
} // namespace PasswordHash
