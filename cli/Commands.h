#pragma once
// The subcommands, each defined in a file of its own. A new one is declared here and listed in
// commands() (Commands.cpp).

#include "Cli.h"

namespace Cli {

Command pdfCommand(); // PdfCommand.cpp
Command searchCommand(); // SearchCommand.cpp
Command reindexCommand(); // SearchCommand.cpp

} // namespace Cli
