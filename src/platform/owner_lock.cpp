/*
 * Holds an exclusive flock on a run-folder file through one open descriptor; null also means the
 * folder or the file could not be opened.
 */
#include "platform/owner_lock.h"

#include "platform/machine_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<DriverOwnerLock> DriverOwnerLock::TryAcquire() {
    if (!EnsureMachineFolder())
        return nullptr;
    const auto file = RunFolder() / "drivers.owner";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<DriverOwnerLock>(new DriverOwnerLock(fd));
}

// Closing the descriptor drops the lock; the file itself stays.
DriverOwnerLock::~DriverOwnerLock() {
    ::close(m_fd);
}

} // namespace platform
