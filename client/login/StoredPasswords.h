#pragma once
// Passwords that an older installation kept in the clear, replaced by their hashes.

class Database;

// Replaces every stored password that is not yet a hash by the hash of its upper-cased text, all in
// one transaction, and returns how many were replaced. Each user's password works as before.
int hashPlainPasswords(Database& db);
