// probix params ADAPTER and probix set ADAPTER NAME=VALUE...: the driver's advanced properties.
#pragma once

#include <CLI/CLI.hpp>

namespace cli {

void AddParamsCommands(CLI::App& app, int& exitCode);

} // namespace cli
