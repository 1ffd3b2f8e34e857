/*
 * Replaces a file in one step: the text goes to a scratch file in the same folder, because a
 * rename works only within one file system, and is flushed to disk before the rename.
 */
#include "probix/published_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    // One write may take only part of the text, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    while (written < text.size()) {
        const ssize_t done = write(fd, text.data() + written, text.size() - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        written += static_cast<size_t>(done);
    }
    return true;
}

} // namespace

bool PublishFile(const std::filesystem::path& file, const std::string& text, std::string& error) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // A name the textfile collector skips (it reads *.prom only) until the rename.
    std::string scratch = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(scratch.data());
    if (fd < 0) {
        error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp creates the file for its owner alone, hence the fchmod.
    const bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    // Kept here because close may change errno.
    const int writeErrno = errno;
    close(fd);
    if (!written || std::rename(scratch.c_str(), file.c_str()) != 0) {
        error = "cannot write " + file.string() + ": " +
                std::strerror(written ? errno : writeErrno);
        unlink(scratch.c_str());
        return false;
    }
    return true;
}

} // namespace cli
