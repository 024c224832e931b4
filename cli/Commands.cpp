#include "Commands.h"

namespace Cli {

const QList<Command>& commands()
{
    static const QList<Command> list{};
    return list;
}

} // namespace Cli
