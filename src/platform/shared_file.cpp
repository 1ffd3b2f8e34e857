/*
 * Replaces, reads, locks and watches files that several processes use. A writer takes a
 * SharedFileLock, calls ReplaceFileDurably, which fills a temporary file beside the target and
 * moves it into place, and then calls Announce to raise the counter mapped from the .gen file. A
 * reader asks WorthALook or Announced, calls Looked, and then reads with ReadWholeFile;
 * SignatureOf lets it tell versions apart. The lock and the counter live in files of their own,
 * since each replacement gives the data file a new inode.
 */
#include "platform/shared_file.h"

#include "platform/clock.h"
#include "platform/last_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

std::filesystem::path WithSuffix(std::filesystem::path file, const char* suffix) {
    file += suffix;
    return file;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Puts the written temporary file in the file's place at once. Replacing a file by a rename makes
// ext4 start writing the new one to disk; what a power cut ends anyway is exchanged with the old
// one instead, which is then removed, so that it may never reach the disk at all.
bool Publish(const std::filesystem::path& temp, const std::filesystem::path& file,
             Durability durability) {
    if (durability == Durability::kVolatile &&
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    // The plain rename also serves a volatile file that does not exist yet, because an exchange
    // needs both names.
    return ::rename(temp.c_str(), file.c_str()) == 0;
}

DWORD Failure(const std::filesystem::path& file, int err) {
    DWORD error = ErrorFromErrno(err);
    SetErrorDetail(error, "cannot write " + file.string() + ": " + std::strerror(err));
    return error;
}

} // namespace

bool ReadWholeFile(int fd, std::string& text, size_t limit, struct stat* opened) {
    text.clear();
    // Read straight into the text, sized from the file where it says: no buffer to copy through,
    // and no stack pages touched for it.
    const size_t most = limit == std::string::npos ? limit : limit + 1;
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    if (opened) {
        if (!known)
            return false;
        *opened = status;
    }
    // The extra byte lets the read that finds the end fit without growing the text: a 100-byte
    // file gets 101 bytes, the first read fills 100 and the next returns 0.
    size_t room = known && S_ISREG(status.st_mode) && status.st_size > 0
                      ? static_cast<size_t>(status.st_size) + 1
                      : 4096;
    size_t used = 0;
    while (true) {
        if (used == text.size()) {
            // One byte past the limit is enough to know that the file is too long: with limit 10
            // the text stops at 11 bytes and the result is false.
            if (used >= most)
                break;
            text.resize(std::min(std::max(room, used * 2), most));
        }
        const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            text.clear();
            return false;
        }
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    text.resize(used);
    return used <= limit;
}

int OpenPrivateFile(const std::filesystem::path& file, int flags) {
    return ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool MakePrivateFolders(const std::filesystem::path& folder, std::error_code& ec) {
    ec.clear();
    std::filesystem::path made;
    // Tries mkdir on each prefix, /a and then /a/b, without looking first, so a folder that
    // another process makes meanwhile simply gives EEXIST.
    for (const auto& part : folder) {
        made /= part;
        if (part.empty() || part == made.root_path())
            continue;
        // mkdir applies the umask to its mode: a made folder is closed again explicitly.
        if (::mkdir(made.c_str(), 0700) == 0) {
            if (::chmod(made.c_str(), 0700) != 0) {
                ec = std::error_code(errno, std::generic_category());
                return false;
            }
        } else if (errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ec = std::error_code(ENOTDIR, std::generic_category());
        return false;
    }
    return true;
}

SharedFileLock::SharedFileLock(const std::filesystem::path& file) {
    const auto path = WithSuffix(file, ".lock");
    m_fd = OpenPrivateFile(path, O_RDWR | O_CREAT);
    // flock needs no write access, so an account that may only read the lock file can still take
    // the lock.
    if (m_fd < 0)
        m_fd = OpenPrivateFile(path, O_RDONLY);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0) {
        m_error = ErrorFromErrno(errno);
        SetErrorDetail(m_error, "cannot lock " + path.string());
    }
}

// Closing drops the lock. The .lock file stays, for removing it would let a waiter and a newcomer
// lock two different files.
SharedFileLock::~SharedFileLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

SharedFileWatch::SharedFileWatch(std::filesystem::path file) : m_file(std::move(file)) {}

SharedFileWatch::~SharedFileWatch() {
    if (m_counter)
        ::munmap(static_cast<void*>(m_counter), sizeof(std::uint64_t));
}

void SharedFileWatch::Map() {
    std::error_code ec;
    // Without the folder m_mapTried stays false, so a later call tries again; a failure after this
    // point is final and leaves m_counter null.
    if (!std::filesystem::exists(m_file.parent_path(), ec))
        return;
    m_mapTried = true;
    const auto path = WithSuffix(m_file, ".gen");
    m_writable = true;
    int fd = OpenPrivateFile(path, O_RDWR | O_CREAT);
    if (fd < 0) {
        m_writable = false;
        fd = OpenPrivateFile(path, O_RDONLY);
    }
    if (fd < 0)
        return;
    // A counter file that is too short is extended with zeros to eight bytes, as touching a
    // mapping beyond the end of its file raises SIGBUS.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_size < static_cast<off_t>(sizeof(std::uint64_t)) &&
                                  (!m_writable || ::ftruncate(fd, sizeof(std::uint64_t)) != 0))) {
        ::close(fd);
        return;
    }
    void* map = ::mmap(nullptr, sizeof(std::uint64_t),
                       m_writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED)
        m_counter = static_cast<std::atomic<std::uint64_t>*>(map);
}

bool SharedFileWatch::WorthALook() {
    if (!m_mapTried)
        Map();
    if (!m_counter)
        return true;
    // With a look at 1000 ms and no change announced, this is false at 1099 and true at 1100.
    return m_counter->load() != m_seen || NowMs() - m_lookedAtMs >= kHandEditCheckMs;
}

bool SharedFileWatch::Announced() {
    if (!m_mapTried)
        Map();
    return !m_counter || m_counter->load() != m_seen;
}

// The counter is noted before the read, so a change announced during the read leaves the counter
// ahead and asks for another look.
void SharedFileWatch::Looked() {
    if (m_counter)
        m_seen = m_counter->load();
    m_lookedAtMs = NowMs();
}

void SharedFileWatch::Announce() {
    if (!m_mapTried)
        Map();
    // Skips the caller's own change only when no other came between: with m_seen and the counter
    // at 7 both become 8, but with the counter at 9 it becomes 10 and m_seen stays 7.
    if (m_counter && m_writable && m_counter->fetch_add(1) == m_seen)
        ++m_seen;
}

FileSignature SignatureOf(const struct stat& st) {
    return FileSignature{true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
}

long long MtimeNs(const struct stat& st) {
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

DWORD ReplaceFileDurably(const std::filesystem::path& file, const std::string& text,
                         long long previousMtimeNs, struct stat* written, Durability durability,
                         mode_t newFileMode) {
    // The temporary name is the same for each writer of the file, so callers must hold the file's
    // lock.
    const auto temp = WithSuffix(file, ".tmp");
    // A rewrite keeps the mode the file has (a chmod stays).
    struct stat old {};
    const mode_t mode = ::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? old.st_mode & 07777
                            : newFileMode;
    // Whatever stands in the temporary file's place (a killed writer's leftover) goes first.
    ::unlink(temp.c_str());
    int fd = OpenPrivateFile(temp, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        return Failure(temp, errno);
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return Failure(temp, err);
    }
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // If previousMtimeNs is 5000000000 and the clock is behind it, the new time is 5000000001,
    // split below into 5 s and 1 ns.
    const long long mtime = std::max(now, previousMtimeNs + 1);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mtime / 1000000000LL;
    times[0].tv_nsec = times[1].tv_nsec = mtime % 1000000000LL;
    struct stat st {};
    // The time is set after the writing, which would change it, and before fsync, which then
    // stores it too. The status is read last, so it shows the final size and time.
    bool ok = WriteAll(fd, text) && ::futimens(fd, times) == 0 &&
              (durability == Durability::kVolatile || ::fsync(fd) == 0) && ::fstat(fd, &st) == 0;
    int err = errno;
    ::close(fd);
    if (ok && !Publish(temp, file, durability)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Failure(file, err);
    }
    int dir = durability == Durability::kDurable
                  ? ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                  : -1;
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // Moving the file keeps its inode, size and modification time, so the status taken from the
    // temporary file gives the signature of the published one.
    if (written)
        *written = st;
    return ERROR_SUCCESS;
}

} // namespace platform
