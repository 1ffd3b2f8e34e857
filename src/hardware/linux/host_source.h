// This Linux host as a hardware source: configuration space and interface data from sysfs,
// registers through /dev/port, PHY registers through the MII ioctls, self-tests through the
// ethtool self-test (ethtool and netlink requests all go through its KernelRequests), raw frames
// through AF_PACKET; a restart gives the device the values of its driver key and takes it down
// and up. What needs privileges fails cleanly without them.
// Virtual interfaces (veth, bridges) are hidden devices unless PROBIX_HOST_VIRTUAL=1 asks for
// them as adapters (in a container, say, whose interfaces are all virtual).
#pragma once

#include "hardware/hardware_source.h"
#include "hardware/linux/inventory/device_inventory.h"
#include "hardware/linux/kernel/frame_sockets.h"
#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/linux/kernel/link_query.h"
#include "hardware/linux/settings/settings_watch.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace hardware::linuxhost {

class LinkEvents;

class HostSource : public HardwareSource {
public:
    HostSource();
    ~HostSource() override;

    std::string Problem() override { return {}; }
    std::string SyncMachineFolder() override;
    bool ReadPciConfig(unsigned bus, unsigned device, PciConfigSpace& space) override;
    bool ReadStationAddress(std::uint32_t ioBase, MacAddress& mac) override;
    bool ReadRegister(std::uint32_t port, std::uint8_t& value) override;
    bool WriteRegister(std::uint32_t port, std::uint8_t value) override;
    bool ReadPhy(std::uint32_t ioBase, unsigned reg, std::uint16_t& value) override;
    bool WritePhy(std::uint32_t ioBase, unsigned reg, std::uint16_t value) override;
    bool RunSelfTest(std::uint32_t ioBase, SelfTest test, std::uint32_t& result) override;
    bool RestartNway(std::uint32_t ioBase) override;
    bool IsNwayComplete(std::uint32_t ioBase, bool& complete) override;
    NetworkDeviceList NetworkDevices() override;
    bool CurrentAddress(const std::string& instanceId, MacAddress& mac) override;
    bool MediaConnected(const std::string& instanceId, bool& connected) override;
    bool LinkSpeedMbps(const std::string& instanceId, std::uint32_t& mbps) override;
    bool ReadCounter(const std::string& instanceId, Counter counter, CounterValue& value) override;
    DWORD TransmitFrame(const std::string& instanceId, const Frame& frame) override;
    void SetFrameReceiver(const std::string& instanceId,
                          std::function<void(const Frame&)> receiver) override;
    DWORD AcceptInstallParams(const std::string& instanceId, DWORD scope) override;
    DWORD RestartDevice(const std::string& instanceId) override;
    std::optional<std::string> Ipv4Address(const MacAddress& mac) override;
    std::optional<std::string> InterfaceIpv4Address(const std::string& interface) override;

    // What the device's driver lets a user change, with the values it holds now; asked of the
    // kernel again only once it announced a change.
    std::shared_ptr<const DescribedSettings> AdvancedSettings(const std::string& instanceId);

private:
    // The inventory; when it was listed afresh by this call, dumped receives the link layers the
    // listing's dump told.
    NetworkDeviceList Inventory(DumpedLinkLayers* dumped);
    // Brings the driver keys in line when interfaces came or went since they last were.
    void FollowInterfaceChanges(const DeviceInventory& built);
    // The interface whose PCI function decodes the I/O base, as the last inventory found it;
    // empty when none.
    std::string InterfaceAtIoBase(std::uint32_t ioBase);
    // The driver key of a listed device; empty when none.
    std::string DriverKeyOf(const std::string& instanceId);
    // Whether the slot on that bus holds a device (its function 0).
    bool PciFunctionPresent(unsigned bus, unsigned device);
    // One MII register access on the PHY of the controller at the I/O base.
    bool PhyRequest(std::uint32_t ioBase, unsigned reg, bool write, std::uint16_t& value);

    // The interface's state, read again when older than one refresh's queries.
    std::optional<LinkState> Link(const std::string& interface);
    // The index the interface of that name had at the last inventory; 0 when it had none.
    unsigned IndexAtInventory(const std::string& interface);
    // The name that the interface listed under that name at the last inventory has now, when it
    // was renamed since (found by its index); nothing when it was not, or is gone.
    std::optional<std::string> RenamedTo(const std::string& interface);

    FrameSockets m_frames;
    std::mutex m_kernelMutex;
    std::unique_ptr<KernelRequests> m_kernel;
    // The last inventory: its devices and the I/O ranges of their PCI functions.
    std::mutex m_inventoryMutex;
    NetworkDeviceList m_inventory;
    bool m_inventoryShowsVirtual = false;
    // The kernel's news of interfaces that came, went or were renamed since the inventory;
    // without it every listing is taken anew.
    std::unique_ptr<LinkEvents> m_linkEvents;
    std::vector<DeviceInventory::IoRange> m_ioRanges;
    std::map<std::string, unsigned> m_indexes; // by the interface's name at the inventory
    // The interfaces, sorted, whose driver keys were last brought in line.
    std::optional<std::vector<std::string>> m_installedInterfaces;
    std::mutex m_pciMutex;
    std::set<std::pair<unsigned, unsigned>> m_pciFunctions; // bus and slot
    bool m_pciListed = false;
    LinkQuery m_links;
    // Made on first use: a command that lists adapters never asks for their settings.
    std::mutex m_settingsMutex;
    std::unique_ptr<SettingsWatch> m_settings;
    std::mutex m_linkMutex;
    struct CachedLink {
        LinkState state;
        std::uint64_t readAtMs = 0;
    };
    std::map<std::string, CachedLink> m_linkCache; // by interface
};

// Brings the machine folder's driver keys in line with the interfaces present now.
bool SyncHostDriverKeys(std::string& error);

} // namespace hardware::linuxhost
