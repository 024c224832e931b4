#pragma once
// What every command that works on the database shares: the connection as the client makes it
// (defaults.cfg in the current folder, or --config FILE), the user (--user NAME), the password
// (VELLUMARK_PASSWORD, or asked for), and the client's own login check.

#include "Cli.h"
#include "db/Database.h"
#include "login/Session.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace Cli {

struct LoginOptions {
    QString configFile; // empty: defaults.cfg in the current folder
    QString user;
};

// The lines a command's --help shows for the options below; their text starts in column 22.
extern const char LoginOptionsHelp[];

// Takes "--config FILE" and "--user NAME" (also "--config=FILE", "--user=NAME") out of the
// arguments, wherever they stand. False with the problem when one lacks its value or is given
// twice, or when no user is named.
bool takeLoginOptions(QStringList& arguments, LoginOptions& options, QString* problem);

// A connection to the site's database and the session of the user who logged in on it.
struct LoggedIn {
    Database db{QStringLiteral("vmark")};
    Session session;
};

// Connects and logs in. On any failure (no settings, an unreachable server, a refused login) the
// reason goes to standard error and the answer is null: the command exits with LoginError.
std::unique_ptr<LoggedIn> logIn(const LoginOptions& options, Io& io);

} // namespace Cli
