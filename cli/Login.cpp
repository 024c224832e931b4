/*
 * Turns a command's arguments into an open connection with a logged-in session. takeLoginOptions()
 * strips the shared options first, so that the command parses only its own; logIn() then reads the
 * settings, connects, gets the password and checks the user, in that order. Each failure in
 * logIn() ends in refuse(), which prints one line and answers null.
 */
#include "Login.h"

#include "db/Errors.h"
#include "login/ConnectionSettings.h"
#include "login/LoginCheck.h"

#include <QDir>
#include <QTextStream>

namespace Cli {

const char LoginOptionsHelp[] =
    "  --user NAME        the Vellumark user to log in as; the password comes from the environment\n"
    "                     variable VELLUMARK_PASSWORD, or is asked for\n"
    "  --config FILE      the connection settings (default: defaults.cfg in the current folder)\n";

namespace {
// The environment wins over the prompt. A variable that is set but empty counts as an empty
// password and nobody is asked.
std::optional<QString> password(Io& io)
{
    if (qEnvironmentVariableIsSet("VELLUMARK_PASSWORD"))
        return qEnvironmentVariable("VELLUMARK_PASSWORD");
    if (io.askPassword)
        return io.askPassword();
    return std::nullopt;
}

// Answers null so that logIn() can report and leave in one return statement.
std::unique_ptr<LoggedIn> refuse(Io& io, const QString& why)
{
    io.err << "vmark: " << why << '\n';
    io.err.flush();
    return nullptr;
}
} // namespace

bool takeLoginOptions(QStringList& arguments, LoginOptions& options, QString* problem)
{
    bool configGiven = false, userGiven = false;
    if (!takeOption(arguments, QStringLiteral("--config"), &options.configFile, &configGiven, problem) ||
        !takeOption(arguments, QStringLiteral("--user"), &options.user, &userGiven, problem))
        return false;
    if (options.user.trimmed().isEmpty()) {
        *problem = QStringLiteral("name the user with --user NAME");
        return false;
    }
    // An empty configFile means the default file, so without this check "--config=" would quietly
    // log in with defaults.cfg.
    if (configGiven && options.configFile.isEmpty()) {
        *problem = QStringLiteral("--config needs a value");
        return false;
    }
    return true;
}

std::unique_ptr<LoggedIn> logIn(const LoginOptions& options, Io& io)
{
    const QString path =
        options.configFile.isEmpty() ? QDir::current().filePath(ConnectionSettings::FileName) : options.configFile;
    const QString shownPath = QDir::toNativeSeparators(path);
    std::optional<ConnectionSettings> settings;
    try {
        settings = ConnectionSettings::load(path);
    }
    catch (const FileError& e) {
        return refuse(io, e.text());
    }
    if (!settings)
        return refuse(io, QStringLiteral("no connection settings: %1 does not exist (give another with --config FILE)")
                              .arg(shownPath));
    if (!settings->isComplete())
        return refuse(io, QStringLiteral("%1 (in %2)").arg(MissingConnectionText, shownPath));

    // Owned here until the end: a refusal further down destroys it, and the connection with it.
    auto in = std::make_unique<LoggedIn>();
    try {
        // dbUser is the database account from the settings; the person named with --user is
        // checked later, by checkLogin().
        in->db.setHostName(settings->server);
        in->db.setDatabaseName(settings->database);
        in->db.setUserName(settings->dbUser);
        in->db.setPassword(settings->dbPassword);
        in->db.open();
    }
    catch (const DatabaseError& e) {
        return refuse(io, QStringLiteral("cannot connect to %1: %2").arg(settings->server, e.text()));
    }

    // Asked only once the connection is open, so nobody types a password for a server that cannot
    // be reached.
    const std::optional<QString> typed = password(io);
    if (!typed)
        return refuse(io, QStringLiteral("no password: set VELLUMARK_PASSWORD or run vmark on a terminal"));
    QString refusal;
    std::optional<Session> session;
    try {
        session = checkLogin(in->db, options.user, *typed, &refusal);
    }
    catch (const DatabaseError& e) {
        return refuse(io, e.text());
    }
    // A refused login is an empty session with its reason in refusal; a database error arrives as
    // an exception instead.
    if (!session)
        return refuse(io, refusal);
    in->session = *session;
    return in;
}

} // namespace Cli
