/*
 * Reads text values and lists names below HKLM, opening the key anew on each call and keeping
 * nothing between calls. Subkeys and values share one enumeration loop, chosen by a flag. Failures
 * come back as empty results, so a caller cannot tell a key that did not open from one without
 * entries.
 */
#include "hardware/registry_reader.h"

#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"

namespace hardware {
namespace {

constexpr DWORD kTextSize = 1024;

std::vector<std::string> NamesIn(HKEY key, bool values) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Set again each round, because the call overwrites it with the length of the name found,
        // which is then used to build the string.
        DWORD size = sizeof name;
        const LONG status =
            values ? RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr)
                   : RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        // A name too long for the buffer is left out, but the index still moves on, so the names
        // after it are listed.
        if (status == ERROR_MORE_DATA)
            continue;
        // Running out of entries ends the loop here, and so does any other error; the names
        // gathered so far are returned.
        if (status != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

std::vector<std::string> Names(const std::string& keyPath, bool values) {
    platform::OpenedKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, key.Receive()) !=
        ERROR_SUCCESS)
        return {};
    return NamesIn(key.Get(), values);
}

} // namespace

std::optional<std::string> KeyText(const std::string& keyPath, const std::string& name) {
    platform::OpenedKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, key.Receive()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::string text;
    const bool read = platform::QueryTextValue(key.Get(), name.c_str(), kTextSize, text);
    return read ? std::optional<std::string>(text) : std::nullopt;
}

std::vector<std::string> SubkeyNames(const std::string& keyPath) {
    return Names(keyPath, false);
}

std::vector<std::string> ValueNames(const std::string& keyPath) {
    return Names(keyPath, true);
}

std::map<std::string, std::optional<std::string>> SubkeyTexts(const std::string& keyPath,
                                                              const std::string& name) {
    std::map<std::string, std::optional<std::string>> texts;
    platform::OpenedKey parent;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, parent.Receive()) !=
        ERROR_SUCCESS)
        return texts;
    for (const auto& subkey : NamesIn(parent.Get(), false)) {
        // The entry is made before the subkey is opened, so a subkey that does not open or lacks
        // the value still appears in the map, with nothing as its text.
        std::optional<std::string>& text = texts[subkey];
        platform::OpenedKey key;
        std::string read;
        // Opened relative to the parent's handle, so the bare subkey name is enough and the full
        // path is not walked again.
        if (RegOpenKeyExA(parent.Get(), subkey.c_str(), 0, KEY_READ, key.Receive()) ==
                ERROR_SUCCESS &&
            platform::QueryTextValue(key.Get(), name.c_str(), kTextSize, read))
            text = std::move(read);
    }
    return texts;
}

} // namespace hardware
