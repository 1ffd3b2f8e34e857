#include "platform/services/driver_use.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Uses {
    std::mutex mutex;
    std::vector<int> fds; // this process's locks
};

Uses& ThisProcess() {
    static Uses uses;
    return uses;
}

std::filesystem::path UsersFile() {
    return RunFolder() / "drivers.users";
}

} // namespace

DriverUse::DriverUse(int fd) : m_fd(fd) {
    std::lock_guard lock(ThisProcess().mutex);
    ThisProcess().fds.push_back(fd);
}

std::unique_ptr<DriverUse> DriverUse::Begin(DWORD& error) {
    error = ERROR_PATH_NOT_FOUND;
    if (!EnsureMachineFolder())
        return nullptr;
    const int fd = OpenPrivateFile(UsersFile(), O_RDWR | O_CREAT);
    if (fd < 0) {
        error = ErrorFromErrno(errno);
        return nullptr;
    }
    // Shared: it waits only for the moment another user asks whether it is the last.
    if (::flock(fd, LOCK_SH) != 0) {
        error = ErrorFromErrno(errno);
        ::close(fd);
        return nullptr;
    }
    error = ERROR_SUCCESS;
    return std::unique_ptr<DriverUse>(new DriverUse(fd));
}

DriverUse::~DriverUse() {
    std::lock_guard lock(ThisProcess().mutex);
    auto& fds = ThisProcess().fds;
    fds.erase(std::remove(fds.begin(), fds.end(), m_fd), fds.end());
    ::close(m_fd);
}

bool DriverUse::InThisProcess() {
    std::lock_guard lock(ThisProcess().mutex);
    return !ThisProcess().fds.empty();
}

bool DriverUse::ByAnyProcess() {
    const int fd = OpenPrivateFile(UsersFile(), O_RDONLY);
    if (fd < 0)
        return false;
    // An exclusive lock is refused while any user holds its shared one, in this process too.
    const bool used = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return used;
}

bool DriverUse::ByAnotherProcess() {
    std::lock_guard lock(ThisProcess().mutex);
    const auto& fds = ThisProcess().fds;
    if (fds.empty())
        return ByAnyProcess();
    // This process's lock becomes exclusive only when no other holds one; it is shared again
    // either way (a refused conversion may have dropped it, and taking it back waits for no one
    // but another such question).
    const bool alone = fds.size() == 1 && ::flock(fds.front(), LOCK_EX | LOCK_NB) == 0;
    ::flock(fds.front(), LOCK_SH);
    return !alone;
}

} // namespace platform
