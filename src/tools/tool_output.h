// How the administration tool reports: errors as "error N: text" on standard error.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tools {

// Prints "error N: text" for a Windows error number and returns the tool's failure code 1.
int ReportError(DWORD error);
int ReportError(DWORD error, const std::string& text);
// A number written in decimal or as 0x hex, with an optional minus sign.
std::optional<std::int64_t> ParseNumber(const std::string& text);

} // namespace tools
