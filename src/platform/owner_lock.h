// One owner of a machine folder's drivers at a time: whichever program loads them holds this
// lock until it ends, even when it is killed (the system drops the lock with the process).
#pragma once

#include <memory>

namespace platform {

class DriverOwnerLock {
public:
    // Null when another program holds the lock.
    static std::unique_ptr<DriverOwnerLock> TryAcquire();
    ~DriverOwnerLock();
    DriverOwnerLock(const DriverOwnerLock&) = delete;
    DriverOwnerLock& operator=(const DriverOwnerLock&) = delete;

private:
    explicit DriverOwnerLock(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace platform
