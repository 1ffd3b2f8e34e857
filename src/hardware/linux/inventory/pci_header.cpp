/*
 * Builds the standard part of a PCI configuration header from sysfs text, without reading the
 * device's own configuration space. ReadPciHeader takes the ids and class from uevent, then fills
 * in revision, interrupt and base address registers from their own attributes, writing each value
 * through Put. ReadPciIoPorts reads the same resource file but looks at its first line alone.
 */
#include "hardware/linux/inventory/pci_header.h"

#include "hardware/linux/kernel/sysfs_bus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace hardware::linuxhost {
namespace {

// The offsets of the standard header (type 0).
constexpr unsigned kVendor = 0x00, kDevice = 0x02, kRevision = 0x08, kClass = 0x09,
                   kFirstBar = 0x10, kSubsystemVendor = 0x2C, kSubsystem = 0x2E,
                   kInterruptLine = 0x3C;
constexpr int kBars = 6;
// The flag the kernel gives an I/O range in a resource line.
constexpr unsigned long long kIoResource = 0x100;
constexpr unsigned long long kPrefetchResource = 0x2000;
constexpr unsigned long long kMem64Resource = 0x100000;

// Base 0 lets strtoul follow the prefix: "0x02" is read as hex and "16" as decimal. Text without a
// leading number gives nothing, which ReadPciHeader turns into 0.
std::optional<unsigned long> Number(const std::filesystem::path& attribute) {
    const std::string text = ReadSysfsLine(attribute);
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || end == text.c_str())
        return std::nullopt;
    return value;
}

// Stores the low bytes of value in little-endian order, as configuration space holds them: 0x1af4
// at offset 0 becomes f4, then 1a. The caller keeps offset + bytes within the space.
void Put(PciConfigSpace& space, unsigned offset, unsigned long value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        space[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A base address register as the device holds it: the range's start with the flags of its kind.
std::uint32_t BarValue(unsigned long long start, unsigned long long flags) {
    // The low bits of the register carry its kind, so the address bits there are cleared first.
    // I/O at 0xe000 gives 0xe001; 64-bit prefetchable memory at 0xf0000000 gives 0xf000000c.
    if (flags & kIoResource)
        return static_cast<std::uint32_t>((start & ~3ULL) | 1);
    return static_cast<std::uint32_t>((start & ~0xFULL) | ((flags & kMem64Resource) ? 4 : 0) |
                                      ((flags & kPrefetchResource) ? 8 : 0));
}

// One line of a function's resource file: a range and its flags, in hex.
struct Resource {
    unsigned long long start = 0, end = 0, flags = 0;
};
// False at the end of the file or on a line that does not parse, which ends the caller's loop.
bool NextResource(std::istream& resources, Resource& resource) {
    return static_cast<bool>(resources >> std::hex >> resource.start >> resource.end >>
                             resource.flags);
}

} // namespace

bool ReadPciHeader(const std::filesystem::path& function, PciConfigSpace& space) {
    // The ids and the class in one file: a scan reads every function's.
    std::ifstream uevent(function / "uevent");
    if (!uevent)
        return false; // no function there
    unsigned vendor = 0, device = 0, subsystemVendor = 0, subsystem = 0;
    unsigned long classCode = 0;
    bool named = false;
    for (std::string line; std::getline(uevent, line);) {
        if (line.rfind("PCI_ID=", 0) == 0)
            named = std::sscanf(line.c_str() + 7, "%x:%x", &vendor, &device) == 2;
        else if (line.rfind("PCI_SUBSYS_ID=", 0) == 0)
            std::sscanf(line.c_str() + 14, "%x:%x", &subsystemVendor, &subsystem);
        else if (line.rfind("PCI_CLASS=", 0) == 0)
            classCode = std::strtoul(line.c_str() + 10, nullptr, 16);
    }
    // Other devices have a uevent file too, but no PCI_ID line. Returning before the fill leaves
    // the caller's space as it was.
    if (!named)
        return false;
    space.fill(0);
    Put(space, kVendor, vendor, 2);
    Put(space, kDevice, device, 2);
    Put(space, kRevision, Number(function / "revision").value_or(0), 1);
    // The three class bytes go in low byte first: 0x020000 puts 00 at 0x09, 00 at 0x0A and the
    // base class 02 at 0x0B.
    Put(space, kClass, classCode, 3);
    Put(space, kSubsystemVendor, subsystemVendor, 2);
    Put(space, kSubsystem, subsystem, 2);
    Put(space, kInterruptLine, Number(function / "irq").value_or(0), 1);
    std::ifstream resources(function / "resource");
    Resource resource;
    // Line n of the file belongs to register n. An unused register is a line of zeros that is
    // skipped but still counted, so the third line lands at 0x10 + 4 * 2 = 0x18 whatever came
    // before it.
    for (int bar = 0; bar < kBars && NextResource(resources, resource); ++bar)
        if (resource.start != 0 || resource.end != 0)
            Put(space, kFirstBar + 4 * bar, BarValue(resource.start, resource.flags), 4);
    return true;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>>
ReadPciIoPorts(const std::filesystem::path& function) {
    std::ifstream resources(function / "resource");
    Resource resource;
    if (NextResource(resources, resource) && (resource.flags & kIoResource))
        return std::make_pair(resource.start, resource.end);
    return std::nullopt;
}

} // namespace hardware::linuxhost
