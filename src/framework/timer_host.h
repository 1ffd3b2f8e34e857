// Timers by id on a window, as the framework's windows have them. Periods run on the platform
// clock's scale (PROBIX_TIME_SCALE).
#pragma once

#include "platform/win_types.h"

#include <map>
#include <memory>

class QTimer;

namespace framework {

class CTimerHost {
public:
    CTimerHost();
    virtual ~CTimerHost();
    CTimerHost(const CTimerHost&) = delete;
    CTimerHost& operator=(const CTimerHost&) = delete;

    // Starts (or restarts) the timer with that id; returns the id.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);
    bool IsTimerRunning(UINT_PTR id) const;
    virtual void OnTimer(UINT_PTR id) = 0;

private:
    std::map<UINT_PTR, std::unique_ptr<QTimer>> m_timers;
};

} // namespace framework
