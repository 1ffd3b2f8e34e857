// probix params ADAPTER and probix set ADAPTER NAME=VALUE...: the driver's advanced properties.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace probix {

void AddParamsCommands(CLI::App& app, int& exitCode);
// The NAME= words of the adapter's properties, or once NAME= is typed, NAME=CHOICE for each of
// the property's choices (stored values and texts).
std::vector<std::string> CompleteSetting(const std::string& adapter, const std::string& typed);

} // namespace probix
