/*
 * Implements events as objects in the shared handle table. The handle functions look up an
 * EventObject and fail with ERROR_INVALID_HANDLE when the handle is closed or names another kind
 * of object; the state itself changes under the event's own mutex. The looked-up shared pointer
 * keeps an event alive through a wait even if another thread closes its handle meanwhile.
 */
#include "platform/kernel/events.h"

#include "platform/clock.h"
#include "platform/last_error.h"

namespace platform {

void EventObject::Set() {
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    m_changed.notify_all();
}

void EventObject::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool EventObject::Wait(DWORD milliseconds) {
    std::unique_lock lock(m_mutex);
    if (!WaitOnClock(m_changed, lock, milliseconds, [&] { return m_signalled; }))
        return false;
    // Cleared before the lock is released: Set wakes all waiters, but the first one through
    // consumes an auto-reset event and the others find it unsignalled again.
    if (!m_manualReset)
        m_signalled = false;
    return true;
}

} // namespace platform

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR name) {
    // Null and empty names both mean an unnamed event; a real name is refused.
    if (name && *name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return platform::InsertObject(
        std::make_shared<platform::EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    auto object = platform::LookupAs<platform::EventObject>(event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto object = platform::LookupAs<platform::EventObject>(event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Reset();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = platform::LookupAs<platform::EventObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
