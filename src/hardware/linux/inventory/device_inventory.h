// One listing of the interfaces made into the devices the platform shows: each Ethernet
// interface with its driver key, its bus and, for a PCI function, the I/O range it decodes.
// Built from a dump alone, without locks or kernel requests of its own beyond sysfs.
#pragma once

#include "hardware/hardware_source.h"
#include "hardware/linux/inventory/interface_list.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct DeviceInventory {
    // The I/O range a PCI function decodes, and the interface on it.
    struct IoRange {
        std::uint64_t start = 0, end = 0;
        std::string interface;
    };
    NetworkDeviceList devices;
    std::vector<std::string> interfaces;     // the Ethernet interfaces, sorted
    std::map<std::string, unsigned> indexes; // by the interface's name
    std::map<int, std::string> names;        // every interface, by its index
    std::vector<IoRange> ioRanges;
    DumpedLinkLayers layers; // as the dump told them
};

// The devices of a listing. A virtual interface (veth, bridge) is a hidden device unless
// virtualShown asks for it as an adapter. Each interface keeps its driver key from start to
// start, whatever comes and goes beside it.
DeviceInventory BuildDeviceInventory(const std::vector<InterfaceIdentity>& listed,
                                     bool virtualShown);

} // namespace hardware::linuxhost
