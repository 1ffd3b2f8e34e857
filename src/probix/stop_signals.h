// Ctrl+C, SIGTERM (a log-out, systemctl, kill) and SIGHUP all ask probix to stop the same way:
// a test run stops at its next stop point and still restarts the device, a watch ends, and the
// drivers are unloaded as the program ends normally.
#pragma once

#include <atomic>
#include <csignal>

class CDiagRunState;

namespace probix {

// Catches the three signals for the life of the object; a run given here is told to stop.
class StopSignals {
public:
    explicit StopSignals(CDiagRunState* run = nullptr);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static bool Requested();

private:
    CDiagRunState* const m_outerRun;
    struct sigaction m_previous[3]; // SIGINT, SIGTERM, SIGHUP
};

} // namespace probix
