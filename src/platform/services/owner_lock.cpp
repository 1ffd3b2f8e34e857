/*
 * Lets one program at a time own a machine folder's drivers, through an exclusive flock on a file
 * in the run folder. TryAcquire takes it without waiting and hands the open descriptor to a
 * DriverOwnerLock, whose destructor closes it and so lets the lock go. A counter answers for this
 * process without touching the file, while HeldByAnyProcess probes the file itself.
 */
#include "platform/services/owner_lock.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace platform {
namespace {

std::atomic<int> g_heldHere{0};

std::filesystem::path OwnerFile() {
    return RunFolder() / "drivers.owner";
}

} // namespace

std::unique_ptr<DriverOwnerLock> DriverOwnerLock::TryAcquire(DWORD& error) {
    error = ERROR_PATH_NOT_FOUND;
    if (!EnsureMachineFolder())
        return nullptr;
    const int fd = OpenPrivateFile(OwnerFile(), O_RDWR | O_CREAT);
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
    ++g_heldHere;
    return std::unique_ptr<DriverOwnerLock>(new DriverOwnerLock(fd));
}

DriverOwnerLock::~DriverOwnerLock() {
    --g_heldHere;
    ::close(m_fd);
}

bool DriverOwnerLock::HeldByThisProcess() {
    return g_heldHere > 0;
}

bool DriverOwnerLock::HeldByAnyProcess() {
    const int fd = OpenPrivateFile(OwnerFile(), O_RDONLY);
    // A file that cannot be opened, such as one not made yet, counts as not held.
    if (fd < 0)
        return false;
    // A shared lock is refused while an owner holds its exclusive one, in this process too.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace platform
