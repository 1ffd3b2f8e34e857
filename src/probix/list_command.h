// probix list [--json]: the adapter inventory.
#pragma once

#include <CLI/CLI.hpp>

namespace probix {

void AddListCommand(CLI::App& app, int& exitCode);

} // namespace probix
