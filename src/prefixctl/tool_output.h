// How the administration tool reports (errors as "error N: text" on standard error) and reads
// numbers.
#pragma once

#include "command_line/error_output.h"

#include <cstdint>
#include <optional>
#include <string>

namespace prefixctl {

using command_line::ReportError;
// A number written in decimal or as 0x hex, with an optional minus sign.
std::optional<std::int64_t> ParseNumber(const std::string& text);

} // namespace prefixctl
