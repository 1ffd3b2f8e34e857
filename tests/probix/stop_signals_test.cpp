// Ctrl+C, SIGTERM and SIGHUP scopes nest: main's, then diag's or --watch's inside it.
#include "probix/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Does nothing when called; only its address matters, as a mark that differs from the default
// handler.
extern "C" void OutsideHandler(int) {}

using Handler = void (*)(int);

// Passing null as the new action makes sigaction report the current handler without replacing it.
Handler Installed(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST(StopSignalsTest, EachLevelPutsBackWhatItReplaced) {
    struct sigaction outside {};
    outside.sa_handler = OutsideHandler;
    sigemptyset(&outside.sa_mask);
    struct sigaction saved[3];
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &outside, &saved[i]);
    {
        probix::StopSignals outer;
        // Whatever the outer scope installed is remembered here; seeing it again after the inner
        // scope ends shows that the inner one restored its predecessor, not the default.
        const Handler caught = Installed(SIGINT);
        EXPECT_NE(caught, &OutsideHandler);
        { probix::StopSignals inner; }
        for (int signal : signals)
            EXPECT_EQ(Installed(signal), caught) << "the outer scope still catches " << signal;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Installed(signals[i]), &OutsideHandler) << signals[i];
        // Gives the test process back the handlers it had before the test.
        sigaction(signals[i], &saved[i], nullptr);
    }
}

} // namespace
