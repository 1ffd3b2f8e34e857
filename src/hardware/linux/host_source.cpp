/*
 * Answers questions about the host's network adapters from the running Linux system: sysfs,
 * ethtool and MII requests, /dev/port, link requests and frame sockets. Callers name an adapter by
 * instance id, I/O base or PCI slot, and most requests turn that into an interface name first.
 * Inventory() is the centre: it lists the interfaces again when link events bring news, brings the
 * driver keys in line and replaces the lookup tables. The inventory, PCI list, link cache,
 * settings watch and kernel requests each have their own mutex. Inventory() takes several of them
 * itself, so it must be called with none of those held.
 */
#include "hardware/linux/host_source.h"

#include "hardware/linux/changes/host_restart.h"
#include "hardware/linux/changes/key_intent.h"
#include "hardware/linux/changes/polkit_change.h"
#include "hardware/linux/inventory/device_inventory.h"
#include "hardware/linux/inventory/host_installation.h"
#include "hardware/linux/inventory/instance_ids.h"
#include "hardware/linux/inventory/interface_list.h"
#include "hardware/linux/inventory/pci_header.h"
#include "hardware/linux/kernel/frame_sockets.h"
#include "hardware/linux/kernel/link_events.h"
#include "hardware/linux/kernel/sysfs_bus.h"
#include "hardware/registry_writer.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/registry/registry.h"
#include "platform/setup/device_installer.h"
#include "platform/trace.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

const fs::path kNetClass = "/sys/class/net";
const fs::path kPciDevices = "/sys/bus/pci/devices";

// The MII register ioctls, which are neither ethtool nor netlink requests.
class ControlSocket {
public:
    // A datagram socket needs no connection and is enough to carry interface ioctls. If it cannot
    // be opened, m_fd stays negative and MiiIoctl returns false.
    ControlSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~ControlSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;
    bool MiiIoctl(unsigned long request, const std::string& interface, mii_ioctl_data& mii) const {
        // The name needs room for its ending null: with IFNAMSIZ at 16, 15 characters is the
        // longest accepted. The zeroed ifreq supplies that null.
        if (m_fd < 0 || interface.size() >= IFNAMSIZ)
            return false;
        ifreq data{};
        std::memcpy(data.ifr_name, interface.c_str(), interface.size());
        // The MII data travels inside the ifreq itself, not behind a pointer, so it is copied in
        // before the call and out after it. A failed call leaves the caller's mii as it was.
        std::memcpy(&data.ifr_ifru, &mii, sizeof mii);
        if (::ioctl(m_fd, request, &data) != 0)
            return false;
        std::memcpy(&mii, &data.ifr_ifru, sizeof mii);
        return true;
    }

private:
    int m_fd;
};

// Says which right a request lacked when the kernel refused it for want of one, so that the
// failure is never silent; false, for the caller to return.
bool Refused(const std::string& what, const char* right) {
    // Reads errno, so it must be called before anything else can overwrite the failed call's
    // value. Other errors record no detail.
    if (errno == EPERM || errno == EACCES)
        platform::SetErrorDetail(ERROR_ACCESS_DENIED,
                                 what + " needs the " + right + " right (run as root)");
    return false;
}

bool PhyAddress(const ControlSocket& socket, const std::string& interface, mii_ioctl_data& mii) {
    // The request fills in phy_id, and the caller reuses the same structure for the register
    // access, which needs that address.
    std::memset(&mii, 0, sizeof mii);
    return socket.MiiIoctl(SIOCGMIIPHY, interface, mii);
}

// Whether virtual interfaces are listed as adapters rather than as hidden devices.
bool VirtualInterfacesShown() {
    const char* shown = std::getenv("PROBIX_HOST_VIRTUAL");
    // Only the exact text "1" shows them; an unset variable or any other text keeps them hidden.
    return shown && std::string(shown) == "1";
}

} // namespace

// m_links is built on *m_kernel, so m_kernel has to be declared before it in the class. The events
// are opened before the first listing, and Inventory() hands them the interface names afterwards.
HostSource::HostSource()
    : m_kernel(SystemKernelRequests()), m_linkEvents(LinkEvents::Open(LinkEvents::Seed::kLater)),
      m_links(*m_kernel) {}
HostSource::~HostSource() = default;

bool HostSource::ReadPciConfig(unsigned bus, unsigned device, PciConfigSpace& space) {
    // An empty slot reads as all ones, as on the bus.
    space.fill(0xFF);
    // An empty slot is an answer, not a failure, so it returns true with the space full of 0xFF.
    if (!PciFunctionPresent(bus, device))
        return true;
    char name[32];
    // Bus 2, device 31 gives "0000:02:1f.0": domain 0 and function 0, the only ones
    // PciFunctionPresent keeps.
    std::snprintf(name, sizeof name, "0000:%02x:%02x.0", bus, device);
    // Whatever a failed read left behind is overwritten, so a function whose header cannot be read
    // looks like an empty slot.
    if (!ReadPciHeader(kPciDevices / name, space))
        space.fill(0xFF);
    return true;
}

bool HostSource::PciFunctionPresent(unsigned bus, unsigned device) {
    // A scan asks for every slot in turn: the bus's folder is listed once for all of them, and
    // again once an interface came or went (a card plugged in).
    std::lock_guard lock(m_pciMutex);
    if (!m_pciListed) {
        m_pciFunctions.clear();
        if (DIR* folder = ::opendir(kPciDevices.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                unsigned domain = 0, onBus = 0, slot = 0, function = 0;
                // "0000:03:00.0" is kept as bus 3, slot 0; "0000:03:00.1" and "0001:03:00.0" are
                // passed over, and "." and ".." do not parse.
                if (std::sscanf(entry->d_name, "%4x:%2x:%2x.%1x", &domain, &onBus, &slot,
                                &function) == 4 &&
                    domain == 0 && function == 0)
                    m_pciFunctions.insert({onBus, slot});
            }
            ::closedir(folder);
        }
        // Set even when the folder could not be opened, so a host without one is not asked again
        // for every slot of a scan. Inventory() clears it when it lists anew.
        m_pciListed = true;
    }
    return m_pciFunctions.count({bus, device}) != 0;
}

std::string HostSource::InterfaceAtIoBase(std::uint32_t ioBase) {
    {
        std::lock_guard lock(m_inventoryMutex);
        if (m_inventory) {
            // Both ends belong to the range: one from 0x3000 to 0x301f takes 0x301f but not
            // 0x3020.
            for (const auto& range : m_ioRanges)
                if (ioBase >= range.start && ioBase <= range.end)
                    return range.interface;
            return {};
        }
    }
    // Called only after the block above has released m_inventoryMutex, because Inventory() takes
    // it too.
    NetworkDevices(); // no inventory yet
    return InterfaceAtIoBase(ioBase);
}

std::string HostSource::DriverKeyOf(const std::string& instanceId) {
    NetworkDeviceList devices;
    {
        std::lock_guard lock(m_inventoryMutex);
        // Only the shared pointer is copied under the lock. A later listing puts a new set in its
        // place and leaves this one whole for the search below.
        devices = m_inventory;
    }
    if (!devices)
        devices = NetworkDevices();
    const NetworkDeviceInfo* device = devices->Find(instanceId);
    // An empty key means the device is not listed; RestartDevice turns that into
    // ERROR_FILE_NOT_FOUND.
    return device ? device->driverKey : std::string();
}

bool HostSource::ReadStationAddress(std::uint32_t ioBase, MacAddress& mac) {
    const std::string interface = InterfaceAtIoBase(ioBase);
    auto parsed = interface.empty() ? std::nullopt
                                    : ParseMac(ReadSysfsLine(kNetClass / interface / "address"));
    // mac is touched only when an address was parsed, so the caller's value survives a failure.
    if (parsed)
        mac = *parsed;
    return parsed.has_value();
}

bool HostSource::ReadRegister(std::uint32_t port, std::uint8_t& value) {
    int fd = ::open("/dev/port", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Refused("reading the controller's registers (/dev/port)", "CAP_SYS_RAWIO");
    // The offset in /dev/port is the port number itself, so port 0x3010 is the one byte at offset
    // 0x3010.
    bool ok = ::pread(fd, &value, 1, port) == 1;
    ::close(fd);
    return ok;
}

bool HostSource::WriteRegister(std::uint32_t port, std::uint8_t value) {
    int fd = ::open("/dev/port", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return Refused("writing the controller's registers (/dev/port)", "CAP_SYS_RAWIO");
    bool ok = ::pwrite(fd, &value, 1, port) == 1;
    ::close(fd);
    return ok;
}

// Both directions share this path: value is the input of a write and the output of a read.
bool HostSource::PhyRequest(std::uint32_t ioBase, unsigned reg, bool write, std::uint16_t& value) {
    ControlSocket socket;
    mii_ioctl_data mii{};
    const std::string interface = InterfaceAtIoBase(ioBase);
    // An MII PHY has registers 0 to 31, so 32 and above are turned away before any request.
    // PhyAddress must come before the register access, as it puts the PHY's address into mii.
    if (interface.empty() || reg >= 32 || !PhyAddress(socket, interface, mii))
        return false;
    mii.reg_num = static_cast<__u16>(reg);
    mii.val_in = value;
    if (!socket.MiiIoctl(write ? SIOCSMIIREG : SIOCGMIIREG, interface, mii))
        return write ? Refused("writing the PHY of " + interface, "CAP_NET_ADMIN") : false;
    if (!write)
        value = mii.val_out;
    return true;
}

bool HostSource::ReadPhy(std::uint32_t ioBase, unsigned reg, std::uint16_t& value) {
    return PhyRequest(ioBase, reg, false, value);
}

bool HostSource::WritePhy(std::uint32_t ioBase, unsigned reg, std::uint16_t value) {
    return PhyRequest(ioBase, reg, true, value);
}

bool HostSource::RunSelfTest(std::uint32_t ioBase, SelfTest, std::uint32_t& result) {
    const std::string interface = InterfaceAtIoBase(ioBase);
    if (interface.empty())
        return false;
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    // The driver information comes first because testinfo_len tells how many results the test will
    // return; zero means there is no test to run.
    if (m_kernel->Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&info), sizeof info}) != 0 ||
        info.testinfo_len == 0)
        return false;
    // The kernel writes one 64-bit result per test behind the header, so the buffer must hold them
    // all: 5 results need 16 + 40 = 56 bytes.
    std::vector<std::uint8_t> buffer(sizeof(ethtool_test) + info.testinfo_len * sizeof(__u64));
    auto* test = reinterpret_cast<ethtool_test*>(buffer.data());
    test->cmd = ETHTOOL_TEST;
    // An offline test interrupts the interface's normal traffic while it runs.
    test->flags = ETH_TEST_FL_OFFLINE;
    test->len = info.testinfo_len;
    if (m_kernel->Ethtool(interface, buffer) != 0)
        return false;
    // A test that ran and failed still returns true, with result 2; a pass gives 1. False is kept
    // for a test that could not be run.
    result = (test->flags & ETH_TEST_FL_FAILED) ? 2 : 1;
    return true;
}

bool HostSource::RestartNway(std::uint32_t ioBase) {
    const std::string interface = InterfaceAtIoBase(ioBase);
    ethtool_value value{};
    value.cmd = ETHTOOL_NWAY_RST;
    // The command carries no data. An empty name stops here, before the kernel is asked.
    return !interface.empty() &&
           m_kernel->Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&value), sizeof value}) ==
               0;
}

bool HostSource::IsNwayComplete(std::uint32_t ioBase, bool& complete) {
    std::uint16_t status = 0;
    if (!ReadPhy(ioBase, MII_BMSR, status))
        return false;
    complete = (status & BMSR_ANEGCOMPLETE) != 0;
    return true;
}

NetworkDeviceList HostSource::NetworkDevices() {
    return Inventory(nullptr);
}

// dumpedLayers is filled only when this call lists the interfaces anew. When the standing
// inventory is returned it stays as the caller passed it, which SyncMachineFolder tests for.
NetworkDeviceList HostSource::Inventory(DumpedLinkLayers* dumpedLayers) {
    const bool virtualShown = VirtualInterfacesShown();
    {
        // The inventory stands until the kernel tells of an interface that came, went or was
        // renamed: a start that asks for each adapter in turn lists the interfaces once.
        std::lock_guard lock(m_inventoryMutex);
        // Without an event source each call counts as news, so the interfaces are listed every
        // time.
        const bool news = !m_linkEvents || m_linkEvents->Drain();
        if (!news && m_inventory && m_inventoryShowsVirtual == virtualShown)
            return m_inventory;
    }
    std::optional<std::vector<InterfaceIdentity>> dumped;
    {
        // A dump the kernel cut short is asked again; one that fails twice lists nothing, and
        // that is never kept as the inventory.
        std::lock_guard lock(m_kernelMutex);
        for (int attempt = 0; attempt < 2 && !dumped; ++attempt)
            dumped = ListInterfaces(*m_kernel);
    }
    if (!dumped)
        return std::make_shared<const NetworkDeviceSet>(std::vector<NetworkDeviceInfo>());
    DeviceInventory built = BuildDeviceInventory(*dumped, virtualShown);
    {
        std::lock_guard lock(m_pciMutex);
        // The PCI folder is read again at the next slot question, since a card may have come or
        // gone with the interface.
        m_pciListed = false;
    }
    // Must run while built is still whole, since it reads the link layers that are moved out
    // below, and before the lock is taken, since it takes the same mutex itself.
    FollowInterfaceChanges(built);
    std::lock_guard lock(m_inventoryMutex);
    if (m_linkEvents)
        m_linkEvents->Know(std::move(built.names));
    // The devices, I/O ranges and indexes change under one lock, so that a lookup never sees parts
    // of two listings.
    m_inventory = built.devices;
    m_inventoryShowsVirtual = virtualShown;
    m_ioRanges = std::move(built.ioRanges);
    m_indexes = std::move(built.indexes);
    if (dumpedLayers)
        *dumpedLayers = std::move(built.layers);
    return m_inventory;
}

void HostSource::FollowInterfaceChanges(const DeviceInventory& built) {
    // An interface that came or went while the program runs is installed or removed as a
    // device manager would: its driver key is there before anything looks for it. Until that
    // succeeds, every listing tries again.
    {
        std::lock_guard lock(m_inventoryMutex);
        if (!m_installedInterfaces)
            m_installedInterfaces = built.interfaces; // the start brings the keys in line
        if (*m_installedInterfaces == built.interfaces)
            return;
    }
    std::string error;
    // Released before m_inventoryMutex is taken again below, so the two are not held together
    // here.
    std::unique_lock kernelLock(m_kernelMutex);
    const bool synced = SyncHostDriverKeys(*m_kernel, *built.devices, error, &built.layers);
    kernelLock.unlock();
    if (!synced) {
        OutputDebugStringA(
            ("the driver keys could not follow the interfaces: " + error + "\n").c_str());
        return;
    }
    std::lock_guard lock(m_inventoryMutex);
    m_installedInterfaces = built.interfaces;
}

std::string HostSource::SyncMachineFolder() {
    // A change killed halfway is finished before anything reads the devices.
    {
        // The block ends this lock before Inventory(), which needs m_kernelMutex for its own
        // listing.
        std::lock_guard lock(m_kernelMutex);
        // A device's change first (it sets the key to what the device holds), then a set killed
        // before its device change: its values leave the key.
        Outcome repaired = RepairAbandonedChanges(*m_kernel);
        repaired.Add(KeyIntent::RepairAbandoned());
        if (!repaired)
            OutputDebugStringA(
                ("an interrupted change was not wholly put back: " + repaired.Text() + "\n")
                    .c_str());
    }
    // A listing taken now tells each interface's link layer: the check of the keys need not
    // ask for it again, interface by interface.
    DumpedLinkLayers layers;
    const NetworkDeviceList devices = Inventory(&layers);
    std::string error;
    std::lock_guard lock(m_kernelMutex);
    // The layers are empty when the standing inventory was returned; null then stands for having
    // none to offer.
    return SyncHostDriverKeys(*m_kernel, *devices, error, layers.empty() ? nullptr : &layers)
               ? std::string()
               : error;
}

std::optional<LinkState> HostSource::Link(const std::string& interface) {
    // One page refresh asks several of these in a row; they share one kernel request.
    constexpr std::uint64_t kFreshMs = 20;
    const std::uint64_t now = platform::NowMs();
    std::lock_guard lock(m_linkMutex);
    auto cached = m_linkCache.find(interface);
    // A state read at 1000 ms is still returned at 1019 ms and read afresh at 1020 ms.
    if (cached != m_linkCache.end() && now - cached->second.readAtMs < kFreshMs)
        return cached->second.state;
    auto state = m_links.Read(interface);
    // Callers may go on using the name from the last listing, so a renamed interface is asked for
    // by its present name, while its state stays cached under the name they use.
    if (!state)
        if (const auto renamed = RenamedTo(interface))
            state = m_links.Read(*renamed);
    if (!state) {
        // Dropped so that Ipv4Address does not match a hardware address against an interface that
        // can no longer be read.
        m_linkCache.erase(interface);
        return std::nullopt;
    }
    m_linkCache[interface] = {*state, now};
    return state;
}

bool HostSource::CurrentAddress(const std::string& instanceId, MacAddress& mac) {
    auto link = Link(InterfaceOfInstance(instanceId));
    if (!link || !link->mac)
        return false;
    mac = *link->mac;
    return true;
}

bool HostSource::MediaConnected(const std::string& instanceId, bool& connected) {
    auto link = Link(InterfaceOfInstance(instanceId));
    // False means that the carrier is not known, not that the cable is out; connected is then left
    // alone.
    if (!link || !link->carrier)
        return false;
    connected = *link->carrier;
    return true;
}

std::optional<std::string> HostSource::RenamedTo(const std::string& interface) {
    const unsigned index = IndexAtInventory(interface);
    char name[IF_NAMESIZE] = {};
    // The index survives a rename: if eth0 was listed with index 3 and index 3 is now lan0, the
    // answer is "lan0". An unlisted name, an index that is gone or an unchanged name gives
    // nothing.
    if (index == 0 || !::if_indextoname(index, name) || interface == name)
        return std::nullopt;
    return std::string(name);
}

bool HostSource::LinkSpeedMbps(const std::string& instanceId, std::uint32_t& mbps) {
    auto speed = m_links.SpeedMbps(InterfaceOfInstance(instanceId));
    if (!speed)
        if (const auto renamed = RenamedTo(InterfaceOfInstance(instanceId)))
            speed = m_links.SpeedMbps(*renamed);
    if (speed)
        mbps = *speed;
    return speed.has_value();
}

bool HostSource::ReadCounter(const std::string& instanceId, Counter counter, CounterValue& value) {
    auto link = Link(InterfaceOfInstance(instanceId));
    if (!link || !link->hasCounters)
        return false;
    // Indexed by the numeric value of Counter, so the order here must follow that of its
    // enumerators.
    const std::uint64_t counters[] = {link->txPackets, link->rxPackets, link->txErrors,
                                      link->rxErrors};
    value.value = counters[static_cast<int>(counter)];
    value.wide = true;
    return true;
}

std::shared_ptr<const DescribedSettings>
HostSource::AdvancedSettings(const std::string& instanceId) {
    {
        std::lock_guard lock(m_settingsMutex);
        // Made at the first question, under the lock so that two callers do not each make one.
        if (!m_settings)
            m_settings = std::make_unique<SettingsWatch>(*m_kernel);
    }
    return m_settings->Read(InterfaceOfInstance(instanceId));
}

unsigned HostSource::IndexAtInventory(const std::string& interface) {
    std::lock_guard lock(m_inventoryMutex);
    const auto found = m_indexes.find(interface);
    // Linux numbers interfaces from 1, so 0 is free to mean unknown, which is also how
    // FrameSockets takes it.
    return found == m_indexes.end() ? 0 : found->second;
}

DWORD HostSource::TransmitFrame(const std::string& instanceId, const Frame& frame) {
    const std::string interface = InterfaceOfInstance(instanceId);
    return m_frames.Send(interface, IndexAtInventory(interface), frame);
}

void HostSource::SetFrameReceiver(const std::string& instanceId,
                                  std::function<void(const Frame&)> receiver) {
    const std::string interface = InterfaceOfInstance(instanceId);
    m_frames.SetReceiver(interface, IndexAtInventory(interface), std::move(receiver));
}

DWORD HostSource::AcceptInstallParams(const std::string& instanceId, DWORD) {
    // Looks in sysfs at this moment rather than in the inventory, so an interface that has just
    // gone is refused.
    return fs::exists(kNetClass / InterfaceOfInstance(instanceId)) ? ERROR_SUCCESS
                                                                   : ERROR_FILE_NOT_FOUND;
}

DWORD HostSource::RestartDevice(const std::string& instanceId) {
    // Asked for before m_kernelMutex is taken, because it may have to list the interfaces and that
    // takes the same mutex.
    const std::string key = DriverKeyOf(instanceId);
    if (key.empty())
        return ERROR_FILE_NOT_FOUND;
    std::lock_guard lock(m_kernelMutex);
    // The drivers speak the platform's errors: the outcome becomes the last error's detail.
    const DWORD error = RestartWithDriverKey(*m_kernel, InterfaceOfInstance(instanceId),
                                             DriverKeyPath(key), ChangeThroughPolkit)
                            .Report();
    // The device's state changed under the cached one.
    std::lock_guard links(m_linkMutex);
    // Dropped whether or not the restart succeeded, since even a refused change may have taken the
    // interface down and up. Otherwise Link could return the earlier state for up to 20 ms.
    m_linkCache.erase(InterfaceOfInstance(instanceId));
    return error;
}

std::optional<std::string> HostSource::InterfaceIpv4Address(const std::string& interface) {
    if (auto address = m_links.Ipv4Address(interface))
        return address;
    const auto renamed = RenamedTo(interface);
    return renamed ? m_links.Ipv4Address(*renamed) : std::nullopt;
}

std::optional<std::string> HostSource::Ipv4Address(const MacAddress& mac) {
    // The interface whose state was read last with that address, else the one that has it now.
    std::optional<std::string> interface;
    {
        // The name is copied out, so the lock is not held during the address requests below. If
        // several entries have the address, the last one visited is used.
        std::lock_guard lock(m_linkMutex);
        for (const auto& [name, cached] : m_linkCache)
            if (cached.state.mac == mac)
                interface = name;
    }
    if (!interface)
        interface = m_links.InterfaceWithAddress(mac);
    return interface ? m_links.Ipv4Address(*interface) : std::nullopt;
}

bool SyncHostDriverKeys(std::string& error) {
    // A new HostSource only records its first listing as the starting point and writes no keys for
    // it, so the explicit call below does that work.
    HostSource host;
    const auto kernel = SystemKernelRequests();
    return SyncHostDriverKeys(*kernel, *host.NetworkDevices(), error);
}

} // namespace hardware::linuxhost
