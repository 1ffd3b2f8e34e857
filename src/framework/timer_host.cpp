/*
 * Runs repeating timers by id: each id gets one QTimer, kept and reused, that calls OnTimer until
 * killed.
 */
#include "framework/timer_host.h"

#include "platform/clock.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace framework {

CTimerHost::CTimerHost() = default;
CTimerHost::~CTimerHost() = default;

UINT_PTR CTimerHost::SetTimer(UINT_PTR id, UINT elapseMs) {
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { OnTimer(id); });
    }
    // At a time scale of 10, 1000 ms become 100; at least 1 ms is kept, as a zero QTimer fires on
    // every pass of the loop.
    const double scaled = elapseMs / platform::TimeScale();
    timer->start(std::max(1, static_cast<int>(std::lround(scaled))));
    return id;
}

BOOL CTimerHost::KillTimer(UINT_PTR id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || !it->second->isActive())
        return FALSE;
    // Stopped but not destroyed, so OnTimer may kill its own timer.
    it->second->stop();
    return TRUE;
}

bool CTimerHost::IsTimerRunning(UINT_PTR id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

} // namespace framework
