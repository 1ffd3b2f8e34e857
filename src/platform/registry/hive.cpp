#include "platform/registry/hive.h"

#include "platform/last_error.h"
#include "platform/registry/regedit_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::atomic<unsigned long> g_parseCount{0};

} // namespace

Hive::Hive(std::filesystem::path file, std::string rootName, bool flushed)
    : m_file(std::move(file)), m_rootName(std::move(rootName)), m_flushed(flushed),
      m_watch(m_file) {}

unsigned long Hive::ParseCount() {
    return g_parseCount.load();
}

DWORD Hive::Broken() const {
    if (m_brokenMessage.empty())
        return ERROR_SUCCESS;
    SetErrorDetail(ERROR_BADDB, m_brokenMessage);
    return ERROR_BADDB;
}

DWORD Hive::Refresh(bool exact) {
    if (!exact && m_loaded && !m_watch.WorthALook())
        return Broken();
    m_watch.Looked();
    struct stat st {};
    FileSignature now;
    // What is wrong with the file, named with it, as a hive that does not parse is.
    auto refused = [&](const std::string& why) {
        SetErrorDetail(ERROR_BADDB, m_file.string() + ": " + why);
        return ERROR_BADDB;
    };
    if (::lstat(m_file.c_str(), &st) == 0)
        now = SignatureOf(st);
    else if (errno != ENOENT)
        return refused(std::strerror(errno));
    if (now.exists && !S_ISREG(st.st_mode))
        return refused(S_ISDIR(st.st_mode)   ? "a folder stands where the hive file belongs"
                       : S_ISLNK(st.st_mode) ? "a symbolic link stands where the hive file belongs"
                                             : "not a regular file");
    if (m_loaded && now == m_signature)
        return Broken();
    std::string text;
    if (now.exists) {
        int fd = OpenPrivateFile(m_file, O_RDONLY);
        if (fd < 0)
            return errno == EACCES ? ErrorFromErrno(errno) : refused(std::strerror(errno));
        struct stat opened {};
        const bool ok = ReadWholeFile(fd, text, std::string::npos, &opened);
        ::close(fd);
        if (!ok)
            return refused("cannot be read");
        now = SignatureOf(opened);
    }
    ++g_parseCount;
    std::string error;
    auto root = ParseRegeditText(std::move(text), m_rootName, m_file.string(), error);
    m_loaded = true;
    m_signature = now;
    m_brokenMessage = root ? std::string() : error;
    m_root = std::move(root);
    ++m_generation;
    return Broken();
}

DWORD Hive::Modify(const std::function<DWORD(RegKey& root, bool& changed)>& change,
                   Durability durability) {
    std::lock_guard lock(m_mutex);
    SharedFileLock fileLock(m_file);
    if (!fileLock.Held())
        return fileLock.Error();
    DWORD status = Refresh(true);
    if (status != ERROR_SUCCESS)
        return status;
    // The change is made on the cached tree itself: a copy of a large hive per call would cost
    // more than the write. Should the change fail halfway or the write fail, the cache is
    // dropped, so the next call reads the file as it is.
    bool changed = false;
    status = change(*m_root, changed);
    if (changed)
        ++m_generation;
    if (status == ERROR_SUCCESS && !changed)
        return status;
    if (status == ERROR_SUCCESS) {
        struct stat written {};
        status =
            ReplaceFileDurably(m_file, FormatRegeditText(*m_root, m_rootName), m_signature.mtimeNs,
                               &written, m_flushed ? durability : Durability::kVolatile);
        if (status == ERROR_SUCCESS) {
            m_signature = SignatureOf(written);
            m_watch.Announce();
            return ERROR_SUCCESS;
        }
    }
    if (changed) {
        m_loaded = false;
        m_root.reset();
    }
    return status;
}

} // namespace platform
