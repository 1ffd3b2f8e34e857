// What the Driver page shows of an adapter's driver: five texts from its driver key and the
// files that the INF file's install section copies. Read in one place for the page and
// probix show.
#pragma once

#include "platform/setup/device_installation.h"

#include <string>
#include <vector>

namespace core {

struct DriverInfo {
    std::string desc;
    std::string version;
    std::string date;
    std::string provider;
    std::string infPath;
    // In the order the INF file names them; the page's list sorts them.
    std::vector<std::string> files;
};

// Reads the driver key (for reading only). A value that is missing or longer than 255 bytes
// leaves its text in info as it was; the files are read anew. False, with info untouched,
// when the key cannot be opened.
bool ReadDriverInfo(HDEVINFO set, SP_DEVINFO_DATA* element, DriverInfo& info);
// The destination files of every file-list section named by the first CopyFiles line of the
// INF file's install section.
std::vector<std::string> InstallSectionFiles(const std::string& infPath,
                                             const std::string& section);

} // namespace core
