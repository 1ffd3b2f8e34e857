// One change at a time per interface, across machine folders and programs: a lock file per
// interface (named by its network namespace and index, which a rename keeps) in a folder that only
// root may write, held for the span of a change.
#pragma once

#include "platform/win_types.h"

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

    // ERROR_SUCCESS, or ERROR_BUSY with the holder named in Problem().
    DWORD Status() const { return m_status; }
    const std::string& Problem() const { return m_problem; }

    // The folder of the lock files.
    static const char* Folder();

private:
    int m_fd = -1;
    DWORD m_status = ERROR_SUCCESS;
    std::string m_problem;
};

} // namespace hardware::linuxhost
