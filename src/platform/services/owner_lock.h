// One owner of a machine folder's drivers at a time: whichever program loads them holds this
// lock until it ends, even when it is killed (the system drops the lock with the process).
#pragma once

#include "platform/win_types.h"

#include <memory>

namespace platform {

class DriverOwnerLock {
public:
    // Null with ERROR_BUSY when another program holds the lock, or with the error that kept the
    // lock file from being opened (a machine folder this account may not write).
    static std::unique_ptr<DriverOwnerLock> TryAcquire(DWORD& error);
    ~DriverOwnerLock();
    DriverOwnerLock(const DriverOwnerLock&) = delete;
    DriverOwnerLock& operator=(const DriverOwnerLock&) = delete;

    // Whether this process owns the drivers of its machine folder.
    static bool HeldByThisProcess();
    // Whether any program owns them now: the lock goes with its holder, killed or not.
    static bool HeldByAnyProcess();

private:
    explicit DriverOwnerLock(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace platform
