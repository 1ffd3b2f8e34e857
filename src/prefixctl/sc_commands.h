// prefixctl sc query|create|start|stop|delete: what `sc` gives on Windows.
#pragma once

#include <CLI/CLI.hpp>

namespace prefixctl {

void AddScCommands(CLI::App& app, int& exitCode);

} // namespace prefixctl
