// probix export: every adapter's state for monitoring systems.
#pragma once

#include <CLI/CLI.hpp>

namespace probix {

void AddExportCommand(CLI::App& app, int& exitCode);

} // namespace probix
