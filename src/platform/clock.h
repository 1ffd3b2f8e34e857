// The one clock of the platform: Sleep and every timed behaviour read it. Real time scaled by
// PROBIX_TIME_SCALE, or a virtual clock for tests on which Sleep returns at once.
#pragma once

#include "platform/win_types.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

void Sleep(DWORD milliseconds);
DWORD GetTickCount();

namespace platform {

// Milliseconds on the clock in use.
std::uint64_t NowMs();
// From now on time moves only when somebody sleeps or waits with a time-out.
void UseVirtualClock();
void UseRealClock();
bool IsVirtualClock();
void AdvanceClock(std::uint64_t milliseconds);
// How much faster than real time the real clock runs (PROBIX_TIME_SCALE, 1 by default).
double TimeScale();
// Why PROBIX_TIME_SCALE is refused, or empty when it is unset or a positive number.
std::string TimeScaleProblem();

// Waits on cv until ready() holds or timeoutMs of clock time have passed; returns ready().
// On the virtual clock a wait that is not ready advances the clock by the time-out at once.
template <class Ready>
bool WaitOnClock(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD timeoutMs,
                 Ready ready) {
    if (ready())
        return true;
    if (timeoutMs == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    if (IsVirtualClock()) {
        AdvanceClock(timeoutMs);
        return ready();
    }
    const auto real = std::chrono::duration<double, std::milli>(timeoutMs / TimeScale());
    return cv.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(real), ready);
}

} // namespace platform
