#pragma once
// vmark's commands, run on streams the caller gives: the program passes its standard output and
// error, the tests buffers.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QTextStream;

namespace Cli {

// vmark's exit codes.
enum Exit : int {
    Success = 0,
    NothingFound = 1, // a query that found nothing
    UsageError = 2,
    LoginError = 3, // the login was refused or the connection failed
};

struct Command {
    QString name;
    QString summary; // one line in the list of commands
    // Runs with the arguments after the command's name; answers the exit code.
    std::function<int(const QStringList& arguments, QTextStream& out, QTextStream& err)> run;
};

// The subcommands, in the order the help lists them.
const QList<Command>& commands();

// Runs vmark with its arguments (the program's name left out).
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace Cli
