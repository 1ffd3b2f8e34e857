/*
 * Turns a list of interface identities into one inventory in two passes. The first fills the
 * lookups by name and index and picks out the Ethernet interfaces, whose driver keys are then
 * assigned in a single call. The second finds each one's bus and builds its device entry.
 */
#include "hardware/linux/inventory/device_inventory.h"

#include "hardware/linux/inventory/host_installation.h"
#include "hardware/linux/inventory/instance_ids.h"
#include "hardware/linux/inventory/pci_header.h"
#include "hardware/linux/kernel/sysfs_bus.h"
#include "protocol/driver_protocol.h"

#include <net/if_arp.h>

namespace hardware::linuxhost {

DeviceInventory BuildDeviceInventory(const std::vector<InterfaceIdentity>& listed,
                                     bool virtualShown) {
    DeviceInventory inventory;
    for (const auto& identity : listed) {
        // Stored ahead of the link type check, so loopback too has a name by index, though it
        // yields no device.
        inventory.names[identity.index] = identity.name;
        if (identity.linkType != ARPHRD_ETHER)
            continue;
        inventory.interfaces.push_back(identity.name);
        inventory.indexes[identity.name] = static_cast<unsigned>(identity.index);
        if (identity.layer)
            inventory.layers.emplace(identity.name, *identity.layer);
    }
    const auto keys = AssignDriverKeys(inventory.interfaces);
    std::vector<NetworkDeviceInfo> devices;
    for (const auto& interface : inventory.interfaces) {
        const InterfaceBus bus = FindInterfaceBus(interface);
        if (const auto ports = bus.pci ? ReadPciIoPorts(bus.pciFolder) : std::nullopt)
            inventory.ioRanges.push_back({ports->first, ports->second, interface});
        const std::string& pci = bus.pciAddress;
        NetworkDeviceInfo info;
        info.instanceId = InstanceIdOf(interface);
        info.description = pci.empty() ? interface : interface + " (PCI " + pci + ")";
        info.netCfgInstanceId = NetCfgInstanceIdOf(interface);
        // at() throws for a name without a key, so AssignDriverKeys must return one for each name
        // it was given.
        info.driverKey = keys.at(interface);
        // A virtual interface is no device the device manager would show, unless the user asked
        // for it; then it stands on the bus the adapters are listed from.
        const bool virtualAdapter = !bus.hasDevice && virtualShown;
        // An interface with a device but no PCI address gets type 0 and stays visible; a veth gets
        // type 0 and is hidden, or with virtualShown the PCI type and is visible.
        info.busType = pci.empty() && !virtualAdapter ? 0 : protocol::kPciBusType;
        info.hidden = !bus.hasDevice && !virtualAdapter;
        info.kernelIndex = static_cast<int>(inventory.indexes.at(interface));
        devices.push_back(std::move(info));
    }
    inventory.devices = std::make_shared<const NetworkDeviceSet>(std::move(devices));
    return inventory;
}

} // namespace hardware::linuxhost
