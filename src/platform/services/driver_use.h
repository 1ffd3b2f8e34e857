// The programs that use a machine folder's drivers, as Windows programs hold open handles of a
// kernel driver: each holds a shared lock on one file while it uses them, which the system
// drops with the process, killed or not. Any number of programs use them at once; a driver that
// one of them started runs while any of them is left, and stops with the last.
#pragma once

#include "platform/win_types.h"

#include <memory>

namespace platform {

class DriverUse {
public:
    // Null with the error that kept the lock file from being opened (a machine folder this
    // account may not write).
    static std::unique_ptr<DriverUse> Begin(DWORD& error);
    ~DriverUse();
    DriverUse(const DriverUse&) = delete;
    DriverUse& operator=(const DriverUse&) = delete;

    // Whether this process uses the drivers of its machine folder.
    static bool InThisProcess();
    // Whether any program uses them now.
    static bool ByAnyProcess();
    // Whether another program uses them beside this one, which uses them.
    static bool ByAnotherProcess();

private:
    explicit DriverUse(int fd);
    int m_fd;
};

} // namespace platform
