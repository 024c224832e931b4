#pragma once
// Passwords that an older installation kept in the clear, replaced by their hashes.

#include <QList>
#include <QString>
#include <optional>

class Database;

struct PlainPassword {
    QString name, stored;
};

// The passwords not yet kept as hashes: a read only.
QList<PlainPassword> readPlainPasswords(Database& db);

// Replaces every stored password that is not yet a hash by the hash of its upper-cased text, all in
// one transaction, and returns how many were replaced. Each user's password works as before. `read`:
// what readPlainPasswords answered a moment ago, if the caller read it ahead.
int hashPlainPasswords(Database& db, std::optional<QList<PlainPassword>> read = std::nullopt);
