// The hive text reader on arbitrary text, and the writer behind it: whatever parses must be
// written so that it reads back as the same tree, and written the same way again.
#include "platform/registry/regedit_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool SameTree(const platform::RegKey& a, const platform::RegKey& b) {
    if (a.Values().size() != b.Values().size() || a.subkeys.size() != b.subkeys.size())
        return false;
    for (size_t i = 0; i < a.Values().size(); ++i) {
        const auto& x = a.Values()[i];
        const auto& y = b.Values()[i];
        if (x.name != y.name || x.type != y.type || x.data != y.data)
            return false;
    }
    auto other = b.subkeys.begin();
    for (const auto& [name, sub] : a.subkeys) {
        if (sub->name != other->second->name || !SameTree(*sub, *other->second))
            return false;
        ++other;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto tree =
        platform::ParseRegeditText(std::string(text), "HKEY_LOCAL_MACHINE", "fuzz.reg", error);
    if (!tree)
        return 0;
    const std::string written = platform::FormatRegeditText(*tree, "HKEY_LOCAL_MACHINE");
    auto again = platform::ParseRegeditText(written, "HKEY_LOCAL_MACHINE", "again.reg", error);
    // A broken invariant traps: libFuzzer takes a crash for a finding, not a return value.
    if (!again || !SameTree(*tree, *again) ||
        platform::FormatRegeditText(*again, "HKEY_LOCAL_MACHINE") != written)
        __builtin_trap();
    return 0;
}
