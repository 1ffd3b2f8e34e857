#include "platform/services/owner_lock.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::unique_ptr<DriverOwnerLock> DriverOwnerLock::TryAcquire(DWORD& error) {
    error = ERROR_PATH_NOT_FOUND;
    if (!EnsureMachineFolder())
        return nullptr;
    const auto file = RunFolder() / "drivers.owner";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = ErrorFromErrno(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? ERROR_BUSY : ErrorFromErrno(errno);
        ::close(fd);
        return nullptr;
    }
    error = ERROR_SUCCESS;
    return std::unique_ptr<DriverOwnerLock>(new DriverOwnerLock(fd));
}

DriverOwnerLock::~DriverOwnerLock() {
    ::close(m_fd);
}

} // namespace platform
