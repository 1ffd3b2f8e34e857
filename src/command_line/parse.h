// Parses a program's command line: --help and --version exit 0, a command line that is not
// understood prints CLI11's reason and exits with kExitUsage.
#pragma once

#include "command_line/exit_codes.h"

#include <CLI/CLI.hpp>

#include <optional>

namespace command_line {

// The exit code when the program ends here, nothing when its command ran.
std::optional<int> Parse(CLI::App& app, int argc, char** argv);

// Accepts a finite number from least to most; a refusal names the range and the text given.
CLI::Validator NumberFromTo(double least, double most);

} // namespace command_line
