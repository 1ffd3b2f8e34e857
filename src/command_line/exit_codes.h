// What the command-line programs' exit codes mean: the same for probix and prefixctl.
#pragma once

namespace command_line {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitError = 1,          // an error, said on standard error
    kExitHardwareErrors = 2, // probix diag found hardware errors, and nothing else
    kExitUsage = 64,         // a command line that is not understood (sysexits' EX_USAGE)
};

// The closing lines of --help.
inline constexpr const char* kExitCodesHelp =
    "Exit codes: 0 success, 1 an error (said on standard error), 2 hardware errors found by "
    "probix diag, 64 a command line that is not understood.";

} // namespace command_line
