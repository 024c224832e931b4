/*
 * Builds the list of subcommands once, at the first call of commands().
 */
#include "Commands.h"

namespace Cli {

const QList<Command>& commands()
{
    static const QList<Command> list{
        pdfCommand(),
        searchCommand(),
        reindexCommand(),
    };
    return list;
}

} // namespace Cli
