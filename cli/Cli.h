#pragma once
// vmark's commands, run on streams the caller gives: the program passes its standard output and
// error and the terminal, the tests buffers and a scripted password.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTextStream;

namespace Cli {

// vmark's exit codes.
enum Exit : int {
    Success = 0,
    NothingFound = 1, // a query that found nothing, a project or document that does not exist
    UsageError = 2,
    LoginError = 3, // the login was refused, the connection failed, or the user's rights refuse the work
    Failed = 4,     // the work could not be done: a file that cannot be written, a body that cannot be read
};

// Where a command writes and how it asks for what it needs.
struct Io {
    QTextStream& out;
    QTextStream& err;
    // The password when VELLUMARK_PASSWORD does not give it; nullopt when there is nothing to read
    // it from. The program asks on the terminal without echo.
    std::function<std::optional<QString>()> askPassword;
};

struct Command {
    QString name;
    QString summary; // one line in the list of commands
    QString help;    // what `vmark NAME --help` prints: the usage line, the arguments, the exit codes
    // Runs with the arguments after the command's name; answers the exit code. Errors thrown out of
    // it (DatabaseError, FileError) become the exit codes above, their text on standard error.
    std::function<int(const QStringList& arguments, Io& io)> run;
};

// The subcommands, in the order the help lists them.
const QList<Command>& commands();

// Runs vmark with its arguments (the program's name left out).
int run(const QStringList& arguments, Io& io);

// Takes `--name VALUE` or `--name=VALUE` out of the arguments, wherever it stands, into *value and
// sets *given. False with the problem when it lacks its value or is given twice.
bool takeOption(QStringList& arguments, const QString& name, QString* value, bool* given, QString* problem);

// Writes "vmark: <problem>" and the hint to the help; answers UsageError.
int usageError(Io& io, const QString& problem, const QString& command = {});

} // namespace Cli
