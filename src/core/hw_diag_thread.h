// The hardware test engine: runs the selected tests on the current adapter, counts passes and
// failures, restarts the device and gives a verdict.
#pragma once

#include "core/diag_run_state.h"
#include "protocol/driver_protocol.h"

#include <functional>
#include <memory>
#include <thread>

namespace core {

// One run on the calling thread, until its cycles end or a stop is asked for.
DiagOutcome RunHwDiag(CDiagRunState& state);

// Starts HwDiagThread on a worker thread for the run state. m_pThread holds the thread before
// the engine runs, so that the engine's clearing of it at the end always comes last.
std::unique_ptr<std::thread> StartHwDiagThread(CDiagRunState& state);
// Starts run on a worker thread for the run state, with m_pThread set as above.
std::unique_ptr<std::thread> StartDiagThread(CDiagRunState& state, std::function<void()> run);

} // namespace core

// The thread procedure; param is the run state (the Diagnostic page). Returns 0.
UINT HwDiagThread(LPVOID param);
