// The network interfaces the kernel has now, as one link dump names them: the list a device
// inventory starts from. An interface being deleted has left this list before its sysfs folder
// goes, so a listing taken from it never shows one that is gone.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/linux/settings/device_settings.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct InterfaceIdentity {
    int index = 0;
    std::string name;
    unsigned short linkType = 0; // ARPHRD_ETHER for an Ethernet interface
    // Its MTU and addresses as the dump told them, so that a start need not ask again.
    std::optional<LinkLayer> layer;
};

// The link layers of a dump just taken, by interface name.
using DumpedLinkLayers = std::map<std::string, LinkLayer>;

// Every interface, sorted by name; nothing when the kernel refused the dump.
std::optional<std::vector<InterfaceIdentity>> ListInterfaces(KernelRequests& kernel);

} // namespace hardware::linuxhost
