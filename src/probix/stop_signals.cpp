/*
 * Keeps the stop request in globals, since a signal handler is given no object: the handler sets a
 * flag that stays set and marks the current run, if there is one.
 */
#include "probix/stop_signals.h"

#include "core/diag_run_state.h"

#include <csignal>

namespace probix {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_requested{false};
std::atomic<CDiagRunState*> g_run{nullptr};

extern "C" void OnStopSignal(int) {
    g_requested = true;
    if (CDiagRunState* run = g_run.load())
        run->m_bStopRequested = TRUE;
}

} // namespace

StopSignals::StopSignals(CDiagRunState* run) : m_outerRun(g_run.load()) {
    // Without a run of its own, a nested object keeps the outer one as the target. The flag is
    // read after g_run is set, so an earlier request still reaches the new run.
    g_run = run ? run : m_outerRun;
    if (run && g_requested)
        run->m_bStopRequested = TRUE;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &action, &m_previous[i]);
}

StopSignals::~StopSignals() {
    // Each level puts back what it replaced, so nested scopes unwind in order.
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &m_previous[i], nullptr);
    g_run = m_outerRun;
}

bool StopSignals::Requested() {
    return g_requested;
}

} // namespace probix
