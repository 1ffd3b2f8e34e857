// Debugger output: standard error when PROBIX_TRACE is set, and a capture for tests.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <string>

void OutputDebugStringA(LPCSTR text);

namespace platform {

// Every trace line also goes to capture while one is set (pass an empty function to stop).
void SetTraceCapture(std::function<void(const std::string&)> capture);

} // namespace platform
