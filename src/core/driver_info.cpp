/*
 * Gathers a driver's texts from its registry key, then follows the key's INF path and section name
 * into the INF file to list what the driver installs. The registry part has to come first, since
 * the path it reads is the one that the INF part opens.
 */
#include "core/driver_info.h"

#include "protocol/driver_key.h"

#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "platform/setup/driver_key.h"
#include "platform/setup/inf_file.h"

#include <set>

namespace core {

namespace {

constexpr DWORD kTextSize = 255;

// False ends the caller's loop over a line's fields: a field past the last one fails, and text
// then keeps its old value.
bool FieldText(const INFCONTEXT& line, DWORD field, std::string& text) {
    char buffer[kTextSize] = {};
    if (!SetupGetStringFieldA(&line, field, buffer, sizeof buffer, nullptr))
        return false;
    text = buffer;
    return true;
}

} // namespace

std::vector<std::string> InstallSectionFiles(const std::string& infPath,
                                             const std::string& section) {
    std::vector<std::string> files;
    HINF inf = SetupOpenInfFileA(infPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE)
        return files;
    INFCONTEXT copyLine{};
    // Two levels are read: each field of the CopyFiles line names a section, and each line of that
    // section names a file in its first field.
    if (SetupFindFirstLineA(inf, section.c_str(), "CopyFiles", &copyLine)) {
        std::string listSection;
        // A list named again adds nothing: each is read once.
        std::set<std::string, platform::NoCaseLess> read;
        for (DWORD field = 1; FieldText(copyLine, field, listSection); ++field) {
            INFCONTEXT line{};
            // A null key matches any line, so this finds the section's first one; a missing or
            // empty section is passed over.
            if (!read.insert(listSection).second ||
                !SetupFindFirstLineA(inf, listSection.c_str(), nullptr, &line))
                continue;
            do {
                std::string file;
                if (FieldText(line, 1, file))
                    files.push_back(file);
            } while (SetupFindNextLine(&line, &line));
        }
    }
    SetupCloseInfFile(inf);
    return files;
}

bool ReadDriverInfo(HDEVINFO set, SP_DEVINFO_DATA* element, DriverInfo& info) {
    // Reading only: a machine folder the user may only read still shows the driver.
    platform::DriverKey key(set, element, KEY_READ);
    if (!key.IsOpen())
        return false;
    namespace dk = protocol::driver_key;
    const std::pair<const char*, std::string*> texts[] = {{dk::kDriverDesc, &info.desc},
                                                          {dk::kDriverVersion, &info.version},
                                                          {dk::kDriverDate, &info.date},
                                                          {dk::kProviderName, &info.provider},
                                                          {dk::kInfPath, &info.infPath}};
    for (const auto& [name, field] : texts)
        platform::QueryTextValue(key.Get(), name, kTextSize, *field);
    info.files.clear();
    std::string section, extension;
    // Both values are needed before the INF file is opened, because the section's name is the two
    // joined: "Card" and ".NT" give "Card.NT". Otherwise the list stays empty and the result is
    // still true.
    if (platform::QueryTextValue(key.Get(), dk::kInfSection, kTextSize, section) &&
        platform::QueryTextValue(key.Get(), dk::kInfSectionExt, kTextSize, extension))
        info.files = InstallSectionFiles(info.infPath, section + extension);
    return true;
}

} // namespace core
