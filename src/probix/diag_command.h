// probix diag ADAPTER: the four hardware tests from the command line. Ctrl+C is Stop Test.
#pragma once

#include <CLI/CLI.hpp>

namespace cli {

void AddDiagCommand(CLI::App& app, int& exitCode);

} // namespace cli
