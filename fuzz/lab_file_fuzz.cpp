// The lab file reader on arbitrary text: it refuses with a place or a reason, and whatever it
// takes is written so that it reads back as the same lab, written the same way again.
#include "hardware/sim/lab_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    hardware::sim::Lab lab;
    std::string error;
    if (!hardware::sim::ParseLabText(text, "lab.json", lab, error)) {
        // A refusal always says where: the file's name opens the message.
        if (error.rfind("lab.json:", 0) != 0)
            __builtin_trap();
        return 0;
    }
    const std::string written = hardware::sim::FormatLabText(lab);
    hardware::sim::Lab again;
    if (!hardware::sim::ParseLabText(written, "again.json", again, error) ||
        hardware::sim::FormatLabText(again) != written)
        __builtin_trap();
    return 0;
}
