/*
 * Reads lab.json into an IndexedLab and writes it back, parsing again only when the file's
 * modification time has changed. Current and Problem both pass through RefreshLocked, which puts a
 * new lab in place or keeps the old one and records a problem. A lab handed out is const and
 * shared, so a caller's copy of the pointer stays valid after a newer one replaces it. Update
 * takes the mutex, then the file's lock, and a store makes the next reader load the file again.
 */
#include "hardware/sim/lab_file.h"

#include "platform/machine_folder.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fstream>
#include <sstream>

namespace hardware::sim {
namespace {

// Line and column count from 1, and a column is a byte, not a character. In "{\n x" byte 3 is at
// 2:2. A position past the end gives the place of the end.
std::string Place(const std::string& text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// A lab is a few levels deep; the reader's recursion must not meet a file nested thousands deep.
constexpr size_t kMaxLabDepth = 32;
// Far above any lab's size; a larger file is not read into memory.
constexpr std::uintmax_t kMaxLabBytes = 4 << 20;

// Where the text nests deeper than kMaxLabDepth, or npos; strings are skipped.
size_t TooDeepAt(const std::string& text) {
    // Only depth is counted; whether brackets match is left to the parser, so a stray closing one
    // at depth 0 is passed over. The 32nd open level is accepted, the 33rd is reported.
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxLabDepth)
                return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string::npos;
}

} // namespace

LabFile::LabFile(std::filesystem::path file) : m_file(std::move(file)), m_watch(m_file) {}

std::filesystem::path LabFile::DefaultPath() {
    return platform::MachineFolder() / "lab.json";
}

bool ParseLabText(const std::string& text, const std::string& fileName, Lab& lab,
                  std::string& error) {
    if (const size_t at = TooDeepAt(text); at != std::string::npos) {
        error = fileName + ":" + Place(text, at) + ": nested deeper than " +
                std::to_string(kMaxLabDepth) + " levels";
        return false;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // The library's message carries its own line and column; the text up to the colon after
        // them is cut off, because Place gives the position behind the file's name.
        std::string what = e.what();
        if (auto column = what.find("column"); column != std::string::npos)
            if (auto colon = what.find(": ", column); colon != std::string::npos)
                what = what.substr(colon + 2);
        // The parser counts bytes from 1, Place from 0.
        error = fileName + ":" + Place(text, e.byte == 0 ? 0 : e.byte - 1) + ": " + what;
        return false;
    } catch (const nlohmann::json::exception& e) {
        // A number too large for any type, for one: no place, but never an abort.
        error = fileName + ": " + e.what();
        return false;
    }
    try {
        if (FromJson(json, lab, error))
            return true;
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
    }
    error = fileName + ": " + error;
    return false;
}

std::string FormatLabText(const Lab& lab) {
    // Text that is not valid UTF-8 is written with replacement characters; the default handler
    // would throw.
    return ToJson(lab).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool LabFile::Load(Lab& lab, std::string& error) const {
    std::error_code ec;
    // When the size cannot be had, the open below decides and reports.
    if (const auto size = std::filesystem::file_size(m_file, ec); !ec && size > kMaxLabBytes) {
        error = m_file.string() + ": larger than " + std::to_string(kMaxLabBytes >> 20) +
                " MiB, which no lab is";
        return false;
    }
    std::ifstream in(m_file, std::ios::binary);
    if (!in) {
        error = m_file.string() + ": cannot be read";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return ParseLabText(buffer.str(), m_file.string(), lab, error);
}

void LabFile::RefreshLocked(bool exact) {
    if (!exact && m_loaded && !m_watch.WorthALook())
        return;
    m_watch.Looked();
    struct stat st {};
    const bool found = ::stat(m_file.c_str(), &st) == 0;
    const int statError = found ? 0 : errno;
    const long long mtime = found ? platform::MtimeNs(st) : -1;
    if (m_loaded && mtime == m_mtimeNs)
        return;
    // Kept even if the load fails, so a broken file is parsed once and its problem repeated until
    // the file changes.
    m_loaded = true;
    m_mtimeNs = mtime;
    std::string error;
    if (mtime < 0 && statError == ENOENT) {
        m_problem.clear();
        m_lab = std::make_shared<const IndexedLab>(Lab{}); // no lab file: a machine without devices
        return;
    }
    if (mtime < 0 || !S_ISREG(st.st_mode)) {
        // A link loop or a folder is no lab without devices: say what is wrong with it.
        m_problem =
            m_file.string() + ": " + (mtime < 0 ? std::strerror(statError) : "not a regular file");
        // With no earlier lab to keep, an empty one is used, so that Current() does not return
        // null.
        if (!m_lab)
            m_lab = std::make_shared<const IndexedLab>(Lab{});
        return;
    }
    Lab lab;
    if (!Load(lab, error)) {
        m_problem = error;
        if (!m_lab)
            m_lab = std::make_shared<const IndexedLab>(Lab{});
        return;
    }
    m_problem.clear();
    m_lab = std::make_shared<const IndexedLab>(std::move(lab));
}

std::shared_ptr<const IndexedLab> LabFile::Current() {
    std::lock_guard lock(m_mutex);
    RefreshLocked(false);
    return m_lab;
}

std::string LabFile::Problem() {
    std::lock_guard lock(m_mutex);
    RefreshLocked(false);
    return m_problem;
}

bool LabFile::Update(const std::function<bool(Lab& lab, std::string& error)>& change,
                     std::string& error) {
    std::lock_guard lock(m_mutex);
    platform::SharedFileLock fileLock(m_file);
    if (!fileLock.Held()) {
        error = "cannot lock " + m_file.string();
        return false;
    }
    // Read from the file while the lock is held, not taken from m_lab, which could lack another
    // process's change. The file is written only if both the load and the change succeed.
    Lab lab;
    return Load(lab, error) && change(lab, error) && StoreLocked(lab, error);
}

bool LabFile::Write(const Lab& lab, std::string& error) {
    std::lock_guard lock(m_mutex);
    platform::SharedFileLock fileLock(m_file);
    return StoreLocked(lab, error);
}

bool LabFile::StoreLocked(const Lab& lab, std::string& error) {
    if (platform::ReplaceFileDurably(m_file, FormatLabText(lab), m_mtimeNs, nullptr) !=
        ERROR_SUCCESS) {
        error = "cannot write " + m_file.string();
        return false;
    }
    m_watch.Announce();
    // Makes RefreshLocked pass both of its early returns, even if the modification time equals the
    // remembered one.
    m_loaded = false;
    return true;
}

} // namespace hardware::sim
