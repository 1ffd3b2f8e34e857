/*
 * Keeps a quit request and its exit code for later queries, and passes the code on to the
 * installed handler, if there is one.
 */
#include "framework/core/app_quit.h"

#include <atomic>
#include <mutex>

namespace framework {
namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_exitCode{0};
std::mutex g_mutex;
std::function<void(int)> g_quit;

} // namespace

void InstallQuitHandler(std::function<void(int exitCode)> quit) {
    std::lock_guard lock(g_mutex);
    g_quit = std::move(quit);
}

void AfxPostQuitMessage(int exitCode) {
    g_exitCode = exitCode;
    g_requested = true;
    std::function<void(int)> quit;
    {
        // Copied out so that the handler runs with the mutex free and may itself call
        // InstallQuitHandler without deadlock.
        std::lock_guard lock(g_mutex);
        quit = g_quit;
    }
    if (quit)
        quit(exitCode);
}

bool QuitRequested(int* exitCode) {
    if (exitCode)
        *exitCode = g_exitCode;
    return g_requested;
}

void ClearQuitRequest() {
    g_requested = false;
    g_exitCode = 0;
}

} // namespace framework
