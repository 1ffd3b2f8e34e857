// Per-thread last error, as Windows keeps it, plus a readable detail for tools.
#pragma once

#include "platform/win_types.h"

#include <string>

DWORD GetLastError();
void SetLastError(DWORD error);

namespace platform {

// Records a sentence that says what went wrong behind an error number (a file and line, for
// instance), without touching the last error: the registry returns its errors instead.
void SetErrorDetail(DWORD error, std::string detail);
// Sets the last error together with its detail.
void SetLastErrorDetail(DWORD error, std::string detail);
// The recorded detail when it belongs to this error number, else its generic text.
std::string DescribeError(DWORD error);
// DescribeError of the last error.
std::string LastErrorText();
// How the programs write a failure with its Windows error number: "error N: text".
std::string NumberedErrorText(DWORD error, const std::string& text);
// Generic English text of a Windows error number.
std::string ErrorNumberText(DWORD error);
// Windows error number for a POSIX errno.
DWORD ErrorFromErrno(int err);

} // namespace platform
