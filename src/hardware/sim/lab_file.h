// The lab's hardware file in the machine folder: read when it changed, written under its lock.
#pragma once

#include "hardware/sim/indexed_lab.h"

#include "platform/shared_file.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace hardware::sim {

// The lab file's text: read into a lab (false with "FILE:LINE:COLUMN: what" or "FILE: what"
// when it is not one) and written from one.
bool ParseLabText(const std::string& text, const std::string& fileName, Lab& lab,
                  std::string& error);
std::string FormatLabText(const Lab& lab);

class LabFile {
public:
    explicit LabFile(std::filesystem::path file);

    // The machine folder's lab file.
    static std::filesystem::path DefaultPath();

    // The lab as the file holds it, read again when it changed. While the file does not parse,
    // the last lab that did stays in use and Problem() says which file and where.
    std::shared_ptr<const IndexedLab> Current();
    std::string Problem();
    // Changes the file under its lock. False with the reason when it does not parse or the
    // change is refused; the file is then left as it is.
    bool Update(const std::function<bool(Lab& lab, std::string& error)>& change,
                std::string& error);
    // Writes a whole new lab (installation).
    bool Write(const Lab& lab, std::string& error);

private:
    // Reads the file into a lab; false with "FILE:LINE:COLUMN: what" when it is not one.
    bool Load(Lab& lab, std::string& error) const;
    void RefreshLocked(bool exact);
    // Writes the lab, holding the file's lock.
    bool StoreLocked(const Lab& lab, std::string& error);

    std::filesystem::path m_file;
    std::mutex m_mutex;
    platform::SharedFileWatch m_watch;
    bool m_loaded = false;
    long long m_mtimeNs = -1;
    std::shared_ptr<const IndexedLab> m_lab;
    std::string m_problem;
};

} // namespace hardware::sim
