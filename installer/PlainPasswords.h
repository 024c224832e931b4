#pragma once
// Passwords that an older installation's clients kept in the clear in the users table.

#include <QString>

class QSqlDatabase;

// Replaces every password of database's users table that is not yet a hash by the Argon2id hash of
// its upper-cased text (the form the client checks), in one transaction, and returns how many were
// replaced. A database without that table (not yet in place) has none. Throws InstallError.
int hashPlainPasswords(QSqlDatabase& db, const QString& database);
