#include "hardware/linux/changes/interface_lock.h"

#include "hardware/linux/changes/change_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace hardware::linuxhost {
namespace {

// How long a second change waits for the first before it refuses: real time, as the other
// program runs in it whatever this one's clock says.
constexpr auto kWait = std::chrono::seconds(3);
constexpr auto kPoll = std::chrono::milliseconds(50);

std::string HolderOf(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string pid = got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\0'))
        pid.pop_back();
    return pid.empty() ? "another process" : "process " + pid;
}

} // namespace

InterfaceLock::InterfaceLock(int index) {
    const std::filesystem::path folder = InterfaceChangeFolder();
    if (folder.empty())
        return;
    const std::string file = (folder / (InterfaceFileName(index) + ".lock")).string();
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0)
        return;
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
            m_status =
                Outcome::Failed(ERROR_BUSY, "the interface is being changed by " + HolderOf(m_fd) +
                                                "; nothing changed (try again when it is done)");
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        std::this_thread::sleep_for(kPoll);
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, pid.data(), pid.size(), 0) < 0)
        return; // the holder goes unnamed; the lock holds all the same
}

InterfaceLock::~InterfaceLock() {
    if (m_fd < 0)
        return;
    // The name goes with the hold, so that a later holder of another kind is not taken for it.
    [[maybe_unused]] const int cleared = ::ftruncate(m_fd, 0);
    ::close(m_fd);
}

} // namespace hardware::linuxhost
