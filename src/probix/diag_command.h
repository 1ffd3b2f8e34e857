// probix diag ADAPTER: the four hardware tests from the command line. Ctrl+C is Stop Test.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace probix {

void AddDiagCommand(CLI::App& app, int& exitCode);
// The --tests lists that complete what is typed: the test names after the names listed so far.
std::vector<std::string> CompleteTestList(const std::string& typed);

} // namespace probix
