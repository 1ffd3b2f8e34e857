// How the command-line programs report an error on standard error: "error N: text" where a
// Windows error number exists, a plain sentence otherwise.
#pragma once

#include "command_line/exit_codes.h"
#include "platform/win_types.h"

#include <string>

namespace command_line {

// Print and return kExitError.
int ReportError(DWORD error);
int ReportError(DWORD error, const std::string& text);
int ReportProblem(const std::string& sentence);
// Print and return kExitUsage: a command line that is not understood.
int ReportUsage(const std::string& sentence);

// Flushes standard output now (a line a watch prints), keeping the reason of a failure for
// FinishOutput.
void FlushOutput();
// The exit code once standard output is flushed: exitCode, or kExitError with "write error:
// REASON" said when what was printed could not be written (a full disk, a closed pipe).
int FinishOutput(int exitCode);

} // namespace command_line
