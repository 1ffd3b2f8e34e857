/*
 * Records a quit request with its exit code and, when a Qt application object exists, queues the
 * exit on its event loop.
 */
#include "framework/app_quit.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace framework {
namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_exitCode{0};

} // namespace

void AfxPostQuitMessage(int exitCode) {
    g_exitCode = exitCode;
    g_requested = true;
    // Queued because exit does nothing before an event loop runs; the call waits for one.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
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
