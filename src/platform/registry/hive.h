// One registry hive kept in a REGEDIT4 file: read from a cache that is refreshed only when the
// file changed, and changed durably under a file lock shared with every other process.
#pragma once

#include "platform/registry/reg_tree.h"
#include "platform/shared_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class Hive {
public:
    // A hive that is not flushed holds what lives only while programs run: its changes never
    // wait for the disk, whatever durability they ask.
    Hive(std::filesystem::path file, std::string rootName, bool flushed = true);

    const std::string& RootName() const { return m_rootName; }

    // Runs read on the current tree. Returns ERROR_BADDB (with the file and line as the error
    // detail) when the file does not parse, else what read returns.
    // A template: each registry call reads once, and a wrapped function would cost an allocation.
    template <class ReadTree> DWORD Read(ReadTree&& read) {
        std::lock_guard lock(m_mutex);
        const DWORD status = Refresh(false);
        if (status != ERROR_SUCCESS)
            return status;
        return read(static_cast<const RegKey&>(*m_root));
    }
    // Runs change on the current tree under the hive's lock; when it returns ERROR_SUCCESS and
    // sets changed, the new tree is written before Modify returns, as durably as the change
    // asks. A change that fails sets changed if it touched the tree. A file that does not parse
    // is left as it is.
    DWORD Modify(const std::function<DWORD(RegKey& root, bool& changed)>& change,
                 Durability durability);

    // Changes whenever the tree read and changed by the calls above is another or was changed: a
    // key found in it stays where it was while this holds. Asked inside those calls.
    std::uint64_t TreeGeneration() const { return m_generation; }

    // How often this process has parsed a hive file (a read of an unchanged file parses nothing).
    static unsigned long ParseCount();

private:
    // Brings m_root in line with the file; called with m_mutex held. Unless exact, a hive that
    // nobody announced a change of is taken as it is.
    DWORD Refresh(bool exact);
    DWORD Broken() const;

    std::filesystem::path m_file;
    std::string m_rootName;
    bool m_flushed;
    std::mutex m_mutex;
    SharedFileWatch m_watch;
    bool m_loaded = false;
    FileSignature m_signature;
    std::unique_ptr<RegKey> m_root;
    std::uint64_t m_generation = 0;
    std::string m_brokenMessage;
};

} // namespace platform
