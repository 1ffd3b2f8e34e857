/*
 * Sends debug text to standard error if PROBIX_TRACE was set, non-empty and not "0" at the first
 * call with text, and to the capture while one is set.
 */
#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::function<void(const std::string&)> g_capture;

} // namespace

void SetTraceCapture(std::function<void(const std::string&)> capture) {
    std::lock_guard lock(g_mutex);
    g_capture = std::move(capture);
}

} // namespace platform

void OutputDebugStringA(LPCSTR text) {
    if (!text)
        return;
    static const bool toStderr = [] {
        const char* flag = std::getenv("PROBIX_TRACE");
        return flag && *flag && std::string(flag) != "0";
    }();
    if (toStderr)
        std::fputs(text, stderr);
    // The capture runs under the mutex, so it must not trace or set a capture itself.
    std::lock_guard lock(platform::g_mutex);
    if (platform::g_capture)
        platform::g_capture(text);
}
