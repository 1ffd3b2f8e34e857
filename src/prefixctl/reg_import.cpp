#include "prefixctl/reg_import.h"

#include "platform/last_error.h"
#include "platform/registry/regedit_text.h"
#include "platform/registry/registry.h"
#include "platform/registry/text_encoding.h"
#include "prefixctl/tool_output.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace tools {
namespace {

struct Hive {
    const char* name;
    HKEY root;
};
const std::array<Hive, 2> kHives = {{{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                     {"HKEY_CURRENT_USER", HKEY_CURRENT_USER}}};

// The file with the sections of every other hive blanked, so that one hive's reader takes it
// and its error lines still count in the file.
std::string SectionsOf(const std::string& text, const std::string& hiveName) {
    std::string out;
    bool mine = true;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') {
            const std::string name = line.substr(1, line.find_first_of("\\]") - 1);
            mine = platform::NoCaseEquals(name, hiveName);
        }
        out += (mine ? line : std::string()) + "\n";
    }
    return out;
}

// Writes every key the file names, and its values, below root.
LONG Write(HKEY root, const platform::RegKey& key, const std::string& path) {
    if (!path.empty() && (!key.Values().empty() || key.subkeys.empty())) {
        // A key and all its values are one write of the hive, however many values it has.
        std::vector<platform::NewRegValue> values;
        values.reserve(key.Values().size());
        for (const auto& value : key.Values())
            values.push_back({value.name, value.type, value.data});
        if (LONG status = platform::SetKeyValues(root, path, values); status != ERROR_SUCCESS)
            return status;
    }
    for (const auto& [name, sub] : key.subkeys)
        if (LONG status = Write(root, *sub, path.empty() ? sub->name : path + "\\" + sub->name);
            status != ERROR_SUCCESS)
            return status;
    return ERROR_SUCCESS;
}

} // namespace

int ImportRegFile(const std::string& path, bool ansi) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        return ReportError(platform::ErrorFromErrno(err),
                           "cannot read " + path + ": " + std::strerror(err));
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (ansi)
        text = platform::Windows1252ToUtf8(text);
    else if (!platform::IsValidUtf8(text))
        return ReportError(ERROR_NO_UNICODE_TRANSLATION,
                           path + " is not UTF-8 text; give --ansi for a file of Windows tools "
                                  "(Windows-1252)");
    std::vector<std::unique_ptr<platform::RegKey>> trees;
    for (const Hive& hive : kHives) {
        std::string error;
        auto tree = platform::ParseRegeditText(SectionsOf(text, hive.name), hive.name, path, error);
        if (!tree)
            return ReportError(ERROR_INVALID_DATA, error);
        trees.push_back(std::move(tree));
    }
    for (size_t i = 0; i < kHives.size(); ++i)
        if (LONG status = Write(kHives[i].root, *trees[i], ""); status != ERROR_SUCCESS)
            return ReportError(static_cast<DWORD>(status));
    return 0;
}

} // namespace tools
