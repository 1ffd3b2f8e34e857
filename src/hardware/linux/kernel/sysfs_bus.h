// Which bus a network interface sits on, found through its device's ancestry in sysfs: the
// nearest PCI function above it, also behind a virtio device; any other bus on the way (USB,
// for one) makes it a device of that bus.
#pragma once

#include <filesystem>
#include <string>

namespace hardware::linuxhost {

struct InterfaceBus {
    bool pci = false;
    std::string pciAddress;             // "0000:00:03.0"
    std::filesystem::path pciFolder;    // its folder in sysfs, with "config" and "resource"
    bool hasDevice = false;             // false for a virtual interface (veth, bridge...)
    std::filesystem::path deviceFolder; // the interface's own device, when it has one
};

// sysRoot is "/sys" on a live system; tests give a copy shaped like it.
InterfaceBus FindInterfaceBus(const std::string& interface,
                              const std::filesystem::path& sysRoot = "/sys");

// The first line of a sysfs attribute file; empty when it cannot be read.
std::string ReadSysfsLine(const std::filesystem::path& file);

} // namespace hardware::linuxhost
