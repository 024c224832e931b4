#include "Commands.h"

namespace Cli {

const QList<Command>& commands()
{
    static const QList<Command> list{
        pdfCommand(),
    };
    return list;
}

} // namespace Cli
