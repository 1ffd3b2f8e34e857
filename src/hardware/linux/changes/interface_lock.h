// One change at a time per interface, across machine folders and programs: a lock file per
// interface (named by its network namespace and index, which a rename keeps) in a folder that only
// root may write, held for the span of a change.
#pragma once

#include "hardware/outcome.h"

#include <string>

namespace hardware::linuxhost {

class InterfaceLock {
public:
    // Waits a short while for another change of the same interface to end. A caller that may not
    // make the lock folder (no root) goes on without it: the kernel refuses its change anyway.
    explicit InterfaceLock(int index);
    ~InterfaceLock();
    InterfaceLock(const InterfaceLock&) = delete;
    InterfaceLock& operator=(const InterfaceLock&) = delete;

    // Held, or refused with ERROR_BUSY naming the holder.
    const Outcome& Status() const { return m_status; }

private:
    int m_fd = -1;
    Outcome m_status;
};

} // namespace hardware::linuxhost
