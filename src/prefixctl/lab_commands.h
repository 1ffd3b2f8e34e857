// prefixctl lab show|set: what a lab bench gives, pulling a cable or injecting a fault while the
// program runs.
#pragma once

#include <CLI/CLI.hpp>

namespace prefixctl {

void AddLabCommands(CLI::App& app, int& exitCode);

} // namespace prefixctl
