// prefixctl reg query|add|delete|export: what `reg` gives on Windows.
#pragma once

#include <CLI/CLI.hpp>

namespace prefixctl {

void AddRegCommands(CLI::App& app, int& exitCode);

} // namespace prefixctl
