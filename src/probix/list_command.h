// probix list [--json]: the adapter inventory.
#pragma once

#include <CLI/CLI.hpp>

namespace cli {

void AddListCommand(CLI::App& app, int& exitCode);

} // namespace cli
