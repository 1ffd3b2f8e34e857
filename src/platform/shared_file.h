// Files that the processes of one machine folder share (registry hives, the lab): a lock for
// writers, a cheap way for readers to tell that a file may have changed, and durable replacement.
#pragma once

#include "platform/win_types.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// Opens a file of the machine folder without following a link in its place; a file it makes is
// the account's alone (0600, which no umask widens).
int OpenPrivateFile(const std::filesystem::path& file, int flags);
// Makes a folder and each missing folder above it, every one the account's alone (0700, which
// no umask widens); folders that exist keep their mode. Returns false with errno's error in ec.
bool MakePrivateFolders(const std::filesystem::path& folder, std::error_code& ec);

// An exclusive lock on "<file>.lock", held while the object lives.
class SharedFileLock {
public:
    explicit SharedFileLock(const std::filesystem::path& file);
    ~SharedFileLock();
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    // Why the lock could not be taken.
    DWORD Error() const { return m_error; }

private:
    int m_fd = -1;
    DWORD m_error = ERROR_SUCCESS;
};

// A change counter that every process maps from "<file>.gen": writers raise it, so a reader
// learns of another program's change without a system call. Edits made by hand do not raise it;
// a reader looks at the file itself anyway once the hand-edit interval (on the platform's
// clock) has passed.
class SharedFileWatch {
public:
    static constexpr std::uint64_t kHandEditCheckMs = 100;

    explicit SharedFileWatch(std::filesystem::path file);
    ~SharedFileWatch();
    SharedFileWatch(const SharedFileWatch&) = delete;
    SharedFileWatch& operator=(const SharedFileWatch&) = delete;

    // False while nobody announced a change since Looked() and the interval has not passed.
    bool WorthALook();
    // Whether a change was announced since Looked() (or cannot be known): a look that is only
    // the hand-edit interval's may first ask whether the file changed at all.
    bool Announced();
    // Call before reading the file.
    void Looked();
    // Call after replacing the file, holding its SharedFileLock.
    void Announce();

private:
    void Map();

    std::filesystem::path m_file;
    std::atomic<std::uint64_t>* m_counter = nullptr;
    bool m_mapTried = false;
    bool m_writable = false;
    std::uint64_t m_seen = 0;
    std::uint64_t m_lookedAtMs = 0;
};

enum class Durability {
    // On disk when the call returns.
    kDurable,
    // Whole or not at all after a power cut, but possibly the version before: for what lives
    // only while programs run.
    kAtomic,
    // Never forced to disk: for what a power cut ends anyway (the state of running programs).
    kVolatile,
};

// Replaces file with text: a temporary file, fsync, rename, and for a durable change an fsync
// of the folder. Each version gets a later modification time than previousMtimeNs, so that
// readers comparing times never take a new file for the one they have. On failure returns the
// Windows error, with the file named in its detail, and leaves the old file as it was.
// A new file gets newFileMode (the machine folder's are the account's alone; a file other
// programs read, such as a metrics file, is readable by all); a rewrite keeps the file's mode.
DWORD ReplaceFileDurably(const std::filesystem::path& file, const std::string& text,
                         long long previousMtimeNs, struct stat* written,
                         Durability durability = Durability::kDurable, mode_t newFileMode = 0600);
// Reads what fd holds up to its end; false on a read error or when it holds more than limit.
// opened, when given, receives the file's status as it was read.
bool ReadWholeFile(int fd, std::string& text, size_t limit = std::string::npos,
                   struct stat* opened = nullptr);

long long MtimeNs(const struct stat& st);

// What a file was when it was last read: another file, another size or another modification
// time is another version. Where no file was, it does not exist.
struct FileSignature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileSignature&) const = default;
};
FileSignature SignatureOf(const struct stat& st);

} // namespace platform
