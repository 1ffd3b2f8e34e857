/*
 * Brings termination signals to the GUI thread through a socket pair: the handler writes a byte,
 * and a notifier in the event loop reads it and calls onSignal. The application object must exist
 * first, as it owns the notifier.
 */
#include "framework/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace framework {
namespace {

// The handler may only write: the GUI thread reads the other end.
int g_signalPipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
    const char byte = 1;
    // write is allowed in a signal handler. If the buffer is full the byte may be lost, since
    // unread ones already wake the reader.
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void OnTerminationSignals(std::function<void()> onSignal) {
    if (g_signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [onSignal = std::move(onSignal)] {
                         char bytes[16];
                         // Empties the socket, so signals that came close together make one call;
                         // being non-blocking, read ends the loop when nothing is left.
                         while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
                         }
                         onSignal();
                     });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr); // Ctrl+C in the terminal that started it
}

} // namespace framework
