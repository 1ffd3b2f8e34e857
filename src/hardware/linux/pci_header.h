// A PCI function's configuration header as the kernel already knows it, from the attributes of
// its sysfs folder (uevent's ids and class, revision, resource, irq): ids, class, revision, base
// address registers and interrupt. Nothing touches
// the device, whose configuration reads are slow (each one traps to the hypervisor in a virtual
// machine); what the kernel does not keep (command, status, capabilities) reads as zero.
#pragma once

#include "hardware/hardware_source.h"

#include <filesystem>

namespace hardware::linuxhost {

// False when the folder is no PCI function's.
bool ReadPciHeader(const std::filesystem::path& function, PciConfigSpace& space);

} // namespace hardware::linuxhost
