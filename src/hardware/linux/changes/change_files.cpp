#include "hardware/linux/changes/change_files.h"

#include "hardware/linux/kernel/network_namespace.h"

#include "platform/machine_folder.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

std::mutex g_folderMutex;
fs::path g_folder = "/run/probix4420";

bool UsableRootFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & 022) == 0;
}

} // namespace

fs::path InterfaceChangeFolder() {
    fs::path folder;
    {
        std::lock_guard lock(g_folderMutex);
        folder = g_folder;
    }
    return ::geteuid() == 0 && UsableRootFolder(folder) ? folder : fs::path();
}

void SetInterfaceChangeFolderForTests(const fs::path& folder) {
    std::lock_guard lock(g_folderMutex);
    g_folder = folder;
}

std::string InterfaceFileName(int index) {
    const auto here = CurrentNetworkNamespace();
    return "net" + std::to_string(here ? here->inode : 0) + "-if" + std::to_string(index);
}

fs::path MachineFolderChangeFiles() {
    return platform::RunFolder() / "changes";
}

int LockChangeFile(const fs::path& file, int operation) {
    const int fd = platform::OpenPrivateFile(file, O_RDWR | O_CREAT);
    if (fd >= 0 && ::flock(fd, operation) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> ReadChangeFile(const fs::path& file, size_t limit,
                                          const std::string& firstLine) {
    const int fd = platform::OpenPrivateFile(file, O_RDONLY);
    std::string text;
    const bool read = fd >= 0 && platform::ReadWholeFile(fd, text, limit);
    if (fd >= 0)
        ::close(fd);
    if (!read || text.compare(0, firstLine.size() + 1, firstLine + "\n") != 0)
        return std::nullopt;
    return text.substr(firstLine.size() + 1);
}

void RemoveChangeFile(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace hardware::linuxhost
