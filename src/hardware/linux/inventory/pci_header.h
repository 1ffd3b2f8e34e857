// A PCI function's configuration header as the kernel already knows it, from the attributes of
// its sysfs folder: ids and class (uevent), revision, base address registers (resource) and
// interrupt (irq). Nothing touches the device, whose configuration reads are slow (each one
// traps to the hypervisor in a virtual machine); what the kernel does not keep (command, status,
// capabilities) reads as zero.
#pragma once

#include "hardware/hardware_source.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace hardware::linuxhost {

// False when the folder is no PCI function's.
bool ReadPciHeader(const std::filesystem::path& function, PciConfigSpace& space);
// The first and last I/O port the function decodes: its first resource when that is an I/O
// range.
std::optional<std::pair<std::uint64_t, std::uint64_t>>
ReadPciIoPorts(const std::filesystem::path& function);

} // namespace hardware::linuxhost
