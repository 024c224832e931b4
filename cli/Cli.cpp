#include "Cli.h"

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
}

int usageError(QTextStream& err, const QString& problem)
{
    err << "vmark: " << problem << "\nRun 'vmark --help' for the commands.\n";
    return UsageError;
}

} // namespace

const QList<Command>& commands()
{
    static const QList<Command> list;
    return list;
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty()) {
        printUsage(err);
        return UsageError;
    }
    const QString& first = arguments.first();
    if (first == "--help" || first == "-h") {
        printUsage(out);
        return Success;
    }
    if (first.startsWith('-'))
        return usageError(err, QStringLiteral("unknown option '%1'").arg(first));
    for (const Command& c : commands())
        if (c.name == first)
            return c.run(arguments.mid(1), out, err);
    return usageError(err, QStringLiteral("unknown command '%1'").arg(first));
}

} // namespace Cli
