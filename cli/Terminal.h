#pragma once
// Asking for the password where vmark runs.

#include <QString>
#include <optional>

namespace Cli {

// On a terminal: "Password: " and the answer read without echo. Otherwise the first line of standard
// input (a script's pipe). nullopt when standard input is closed.
std::optional<QString> askPasswordOnTerminal();

} // namespace Cli
