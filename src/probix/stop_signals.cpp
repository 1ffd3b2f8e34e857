#include "probix/stop_signals.h"

#include "core/diag_run_state.h"

#include <csignal>

namespace cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_requested{false};
std::atomic<CDiagRunState*> g_run{nullptr};
struct sigaction g_previous[sizeof kStopSignals / sizeof kStopSignals[0]];

extern "C" void OnStopSignal(int) {
    g_requested = true;
    if (CDiagRunState* run = g_run.load())
        run->m_bStopRequested = TRUE;
}

} // namespace

StopSignals::StopSignals(CDiagRunState* run) {
    g_run = run;
    if (run && g_requested)
        run->m_bStopRequested = TRUE;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        sigaction(kStopSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_run = nullptr;
}

bool StopSignals::Requested() {
    return g_requested;
}

} // namespace cli
