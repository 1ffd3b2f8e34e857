#include "hardware/linux/changes/change_files.h"

#include "platform/machine_folder.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace hardware::linuxhost {

fs::path ChangeFilesFolder() {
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
