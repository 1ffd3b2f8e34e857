// The REGEDIT4 text form of a registry hive: what the hive files hold and `reg export` prints.
#pragma once

#include "platform/registry/reg_tree.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Parses a whole hive file whose keys all lie below rootName ("HKEY_LOCAL_MACHINE").
// On failure returns null and sets error to "FILE:LINE: what is wrong". Every line is checked at
// once; the tree keeps the text, and a key's values are made when first asked for.
std::unique_ptr<RegKey> ParseRegeditText(std::string text, std::string_view rootName,
                                         const std::string& fileName, std::string& error);
// Sets on key the values of lines that ParseRegeditText checked.
void ParseCheckedValueLines(std::string_view lines, RegKey& key);
// Reads into found the last of lines that ParseRegeditText checked that sets name (in any case);
// false when none does.
bool FindCheckedValueLine(std::string_view lines, std::string_view name, RegValue& found);

// One section of a file to import, in file order: a key deleted ([-KEY]) or a key made with its
// values set, or deleted ("name"=-).
struct RegeditKeyChange {
    std::string rootName; // HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
    KeyPath path;
    bool deleteKey = false;
    std::vector<NewRegValue> values;
};
// Parses a REGEDIT4 file to import; other roots than the machine folder's are refused. On failure
// returns false and sets error to "FILE:LINE: what is wrong".
bool ParseRegeditChanges(std::string_view text, const std::string& fileName,
                         std::vector<RegeditKeyChange>& changes, std::string& error);

// Writes key and everything below it; keyPath is the full name of key ("HKEY_...\A\B").
void AppendRegeditKey(std::string& out, const RegKey& key, const std::string& keyPath);
// The whole file: the REGEDIT4 header, then the tree.
std::string FormatRegeditText(const RegKey& root, const std::string& rootName);

} // namespace platform
