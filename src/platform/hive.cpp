/*
 * Caches a registry hive that is kept as a text file and shared between processes. Read brings the
 * cached tree up to date through Refresh and hands it to the callback. Modify does the same under
 * a file lock, lets its callback change a copy, and adopts the copy once WriteLocked has replaced
 * the file. A counter mapped from a neighbouring file and raised after a write lets Refresh skip
 * even the stat while nothing has moved. One mutex is held through both entry points, callbacks
 * included.
 */
#include "platform/hive.h"

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/regedit_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

std::atomic<unsigned long> g_parseCount{0};
// How often (on the platform's clock) a reader looks at the file itself for changes that
// bypassed the change counter: edits made by hand.
constexpr std::uint64_t kHandEditCheckMs = 100;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool ReadWholeFile(int fd, std::string& text) {
    text.clear();
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buffer, static_cast<size_t>(got));
    }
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

class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // flock waits until the other holders let go. The lock goes with the descriptor, so the
        // destructor's close releases it, and so does the end of the process.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

Hive::Hive(std::filesystem::path file, std::string rootName)
    : m_file(std::move(file)), m_rootName(std::move(rootName)) {}

unsigned long Hive::ParseCount() {
    return g_parseCount.load();
}

Hive::Signature Hive::SignatureOf(const struct stat& st) {
    Signature sig;
    sig.exists = true;
    sig.device = st.st_dev;
    sig.inode = st.st_ino;
    sig.size = st.st_size;
    sig.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return sig;
}

// Marks itself as tried before anything can fail, so a failure is not repeated on each Refresh;
// without a counter Refresh falls back to a stat every time.
void Hive::MapChangeCounter() {
    m_counterMapped = true;
    std::filesystem::path path = m_file;
    path += ".gen";
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return;
    struct stat st {};
    // Touching the mapping of an empty file raises SIGBUS, so a short file is first extended to
    // eight bytes, or given up when it is read-only.
    if (::fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(std::uint64_t)) &&
        (!writable || ::ftruncate(fd, sizeof(std::uint64_t)) != 0)) {
        ::close(fd);
        return;
    }
    void* map = ::mmap(nullptr, sizeof(std::uint64_t),
                       writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED) {
        m_changeCounter = static_cast<std::atomic<std::uint64_t>*>(map);
        m_counterWritable = writable;
    }
}

Hive::~Hive() {
    if (m_changeCounter)
        ::munmap(static_cast<void*>(m_changeCounter), sizeof(std::uint64_t));
}

// Makes m_root match the file in up to three steps of rising cost: the counter alone, if the last
// look is under 100 ms old; the stat's signature; a full parse. With exact the first step is
// skipped, since Modify must build on the file as it stands. A failed parse is remembered too, so
// an unchanged broken file gives its message again without being parsed anew.
DWORD Hive::Refresh(bool exact) {
    if (!m_counterMapped && std::filesystem::exists(m_file.parent_path()))
        MapChangeCounter();
    const std::uint64_t nowMs = NowMs();
    const std::uint64_t changes = m_changeCounter ? m_changeCounter->load() : 0;
    if (!exact && m_loaded && m_changeCounter && changes == m_seenChanges &&
        nowMs - m_lastCheckMs < kHandEditCheckMs) {
        if (!m_brokenMessage.empty()) {
            SetErrorDetail(ERROR_BADDB, m_brokenMessage);
            return ERROR_BADDB;
        }
        return ERROR_SUCCESS;
    }
    // This count was loaded before the stat. A write landing in between leaves the counter ahead
    // of it, and the next Refresh looks again.
    m_seenChanges = changes;
    m_lastCheckMs = nowMs;
    struct stat st {};
    Signature now;
    // A missing file is no error here: the signature stays at its default and the parser gets
    // empty text.
    if (::stat(m_file.c_str(), &st) == 0)
        now = SignatureOf(st);
    else if (errno != ENOENT)
        return ErrorFromErrno(errno);
    if (m_loaded && now == m_signature) {
        if (!m_brokenMessage.empty()) {
            SetErrorDetail(ERROR_BADDB, m_brokenMessage);
            return ERROR_BADDB;
        }
        return ERROR_SUCCESS;
    }
    std::string text;
    if (now.exists) {
        int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return ErrorFromErrno(errno);
        struct stat opened {};
        bool ok = ::fstat(fd, &opened) == 0 && ReadWholeFile(fd, text);
        ::close(fd);
        if (!ok)
            return ERROR_GEN_FAILURE;
        // The file may have been replaced between the stat and the open, so the signature is taken
        // from the descriptor that was actually read.
        now = SignatureOf(opened);
    }
    ++g_parseCount;
    std::string error;
    auto root = ParseRegeditText(text, m_rootName, m_file.string(), error);
    m_loaded = true;
    m_signature = now;
    if (!root) {
        m_root.reset();
        m_brokenMessage = error;
        SetErrorDetail(ERROR_BADDB, error);
        return ERROR_BADDB;
    }
    m_brokenMessage.clear();
    m_root = std::move(root);
    return ERROR_SUCCESS;
}

// The tree reference is good only inside the callback: a later Refresh or Modify may replace the
// tree.
DWORD Hive::Read(const std::function<DWORD(const RegKey& root)>& read) {
    std::lock_guard lock(m_mutex);
    DWORD status = Refresh(false);
    if (status != ERROR_SUCCESS)
        return status;
    return read(*m_root);
}

DWORD Hive::Modify(const std::function<DWORD(RegKey& root, bool& changed)>& change) {
    std::lock_guard lock(m_mutex);
    // The lock is a file of its own because WriteLocked renames a new file over the hive; a lock
    // on the replaced file would not hold off a process opening the new one.
    std::filesystem::path lockPath = m_file;
    lockPath += ".lock";
    FileLock fileLock(lockPath);
    if (!fileLock.Held()) {
        DWORD error = ErrorFromErrno(errno);
        SetErrorDetail(error, "cannot lock " + lockPath.string());
        return error;
    }
    DWORD status = Refresh(true);
    if (status != ERROR_SUCCESS)
        return status;
    // Change a copy, so that a failed write leaves the cache as the file is.
    std::string before = FormatRegeditText(*m_root, m_rootName);
    std::string error;
    auto copy = ParseRegeditText(before, m_rootName, m_file.string(), error);
    bool changed = false;
    status = change(*copy, changed);
    if (status != ERROR_SUCCESS || !changed)
        return status;
    status = WriteLocked(*copy);
    // WriteLocked has already set m_signature to the new file, so the tree must follow, or the
    // next Refresh would take the old tree for current.
    if (status == ERROR_SUCCESS)
        m_root = std::move(copy);
    return status;
}

// Writes a neighbouring file and renames it over the hive, so a reader opens either the old
// version or the new one, never half of one. The caller must hold the file lock, as all writers
// share the .tmp name.
DWORD Hive::WriteLocked(const RegKey& root) {
    const std::string text = FormatRegeditText(root, m_rootName);
    std::filesystem::path temp = m_file;
    temp += ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        DWORD error = ErrorFromErrno(errno);
        SetErrorDetail(error, "cannot write " + temp.string() + ": " + std::strerror(errno));
        return error;
    }
    // Every version gets a later modification time than the one before, so that a reader
    // comparing times never mistakes a new file for the one it has cached.
    long long mtime = std::max(NowNs(), m_signature.mtimeNs + 1);
    // With the cached file at 5,000,000,000 ns and a system clock set back to 4,000,000,000, mtime
    // is 5,000,000,001, stored as 5 s and 1 ns.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mtime / 1000000000LL;
    times[0].tv_nsec = times[1].tv_nsec = mtime % 1000000000LL;
    struct stat st {};
    // The time is set after the write, which would move it again, and fsync puts the contents on
    // disk before the rename makes them the hive.
    bool ok = WriteAll(fd, text) && ::futimens(fd, times) == 0 && ::fsync(fd) == 0 &&
              ::fstat(fd, &st) == 0;
    // close may overwrite errno, and the message below needs the first failure.
    int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), m_file.c_str()) != 0) {
        if (ok)
            savedErrno = errno;
        ::unlink(temp.c_str());
        DWORD error = ErrorFromErrno(savedErrno);
        SetErrorDetail(error, "cannot write " + m_file.string() + ": " + std::strerror(savedErrno));
        return error;
    }
    // Syncing the directory makes the rename itself last through a crash. The new file is already
    // in place, so a failure here is not reported.
    int dir = ::open(m_file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    m_signature = SignatureOf(st);
    // fetch_add returns the count before the addition. If 7 was seen and 7 comes back, only this
    // write happened and 8 counts as seen; any other value leaves m_seenChanges behind, so the
    // next Refresh checks the file.
    if (m_counterWritable && m_changeCounter->fetch_add(1) == m_seenChanges)
        ++m_seenChanges;
    return ERROR_SUCCESS;
}

} // namespace platform
