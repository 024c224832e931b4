/*
 * Picks a command by the first argument, runs it and turns the outcome into an exit code.
 * Requested help goes to io.out, while problems go to io.err. A command receives only the
 * arguments after its own name; takeOption strips a named option from such a list, and usageError
 * words a complaint and supplies the code to return.
 */
#include "Cli.h"

#include "db/Errors.h"

#include <QTextStream>
#include <algorithm>

namespace Cli {
namespace {

void printUsage(QTextStream& s)
{
    s << "Usage: vmark COMMAND [ARGUMENTS]\n"
         "       vmark COMMAND --help\n"
         "       vmark --help\n"
         "\n"
         "Works on a Vellumark database without a window, with the same login and rights as the client.\n";
    if (!commands().isEmpty()) {
        s << "\nCommands:\n";
        qsizetype width = 0;
        for (const Command& c : commands())
            width = std::max(width, c.name.size());
        for (const Command& c : commands())
            s << "  " << c.name.leftJustified(width) << "  " << c.summary << '\n';
    }
    s << "\nExit codes: 0 done, 1 nothing found, 2 a usage error, 3 a login, connection or rights error,\n"
         "4 the work failed (a file that cannot be written, say). Errors go to standard error.\n";
}

int runCommand(const Command& c, const QStringList& arguments, Io& io)
{
    // Looked for before the command runs and at any position, so help appears even if the other
    // arguments are wrong or --help stands where an option's value would.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        io.out << c.help;
        return Success;
    }
    try {
        return c.run(arguments, io);
    }
    catch (const DatabaseError& e) {
        io.err << "vmark: " << e.text() << '\n';
        return LoginError;
    }
    catch (const AppError& e) {
        io.err << "vmark: " << e.text() << '\n';
        return Failed;
    }
}

} // namespace

// Returns true when the option is absent too, leaving *value and *given alone. *given must start
// false, or the first occurrence counts as a repeat.
bool takeOption(QStringList& arguments, const QString& name, QString* value, bool* given, QString* problem)
{
    for (qsizetype i = 0; i < arguments.size();) {
        const QString& a = arguments[i];
        QString found;
        qsizetype taken = 0;
        if (a == name) {
            if (i + 1 >= arguments.size()) {
                *problem = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            found = arguments[i + 1];
            taken = 2;
        }
        else if (a.startsWith(name + '=')) {
            // Only the first '=' ends the name: --in=a=b yields a=b, and --in= yields an empty
            // value that still counts as given.
            found = a.mid(name.size() + 1);
            taken = 1;
        }
        else {
            ++i;
            continue;
        }
        if (*given) {
            *problem = QStringLiteral("%1 is given twice").arg(name);
            return false;
        }
        *given = true;
        *value = found;
        // i stays put because the next argument moves into its place: removing --in x from a,
        // --in, x, b at 1 leaves b at 1.
        arguments.remove(i, taken);
    }
    return true;
}

int usageError(Io& io, const QString& problem, const QString& command)
{
    io.err << "vmark: " << problem << "\nRun 'vmark " << (command.isEmpty() ? QString() : command + ' ')
           << "--help' for " << (command.isEmpty() ? "the commands" : "its arguments") << ".\n";
    return UsageError;
}

int run(const QStringList& arguments, Io& io)
{
    if (arguments.isEmpty()) {
        printUsage(io.err);
        return UsageError;
    }
    const QString& first = arguments.first();
    if (first == "--help" || first == "-h") {
        printUsage(io.out);
        return Success;
    }
    if (first.startsWith('-'))
        return usageError(io, QStringLiteral("unknown option '%1'").arg(first));
    for (const Command& c : commands())
        if (c.name == first) {
            const int code = runCommand(c, arguments.mid(1), io);
            // Both streams are flushed before the code goes back, so no output waits in their
            // buffers.
            io.out.flush();
            io.err.flush();
            return code;
        }
    return usageError(io, QStringLiteral("unknown command '%1'").arg(first));
}

} // namespace Cli
