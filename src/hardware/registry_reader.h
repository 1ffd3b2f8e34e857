// Reads registry values and names below HKLM by key path, for code that keeps facts in keys.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hardware {

// The text value of a key; nothing when the key or the value is missing.
std::optional<std::string> KeyText(const std::string& keyPath, const std::string& name);
// The names of a key's subkeys, or of its values; none when the key does not open.
std::vector<std::string> SubkeyNames(const std::string& keyPath);
std::vector<std::string> ValueNames(const std::string& keyPath);
// Each subkey's text value of that name (nothing where it has none), by the subkey's name: the key
// is opened once for them all.
std::map<std::string, std::optional<std::string>> SubkeyTexts(const std::string& keyPath,
                                                              const std::string& name);

} // namespace hardware
