// The hardware test engine: the worker thread that runs the selected tests on the current
// adapter, counts passes and failures, restarts the device and gives a verdict.
#pragma once

#include "diag/diag_run_state.h"
#include "protocol/driver_protocol.h"

#include <memory>
#include <thread>

// The thread procedure; param is the run state (the Diagnostic page). Returns 0.
UINT HwDiagThread(LPVOID param);

// Starts HwDiagThread on a worker thread for the run state. m_pThread holds the thread before
// the engine runs, so that the engine's clearing of it at the end always comes last.
std::unique_ptr<std::thread> StartHwDiagThread(CDiagRunState& state);
