// The INF reader on arbitrary text: it must answer every input with a document or a line
// number, and reading every field of every line must stay inside the document.
#include "platform/setup/inf_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::InfDocument document;
    unsigned errorLine = 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A broken invariant traps: libFuzzer takes a crash for a finding, not a return value.
    if (!platform::ParseInfText(text, document, errorLine)) {
        if (errorLine == 0)
            __builtin_trap();
        return 0;
    }
    std::size_t total = 0;
    for (const auto& section : document.sections)
        for (const auto& line : section.lines) {
            total += line.key.size();
            for (const auto& field : line.fields)
                total += field.size();
        }
    if (total > size * 4 + 1024)
        __builtin_trap();
    return 0;
}
