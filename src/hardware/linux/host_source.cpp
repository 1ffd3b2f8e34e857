#include "hardware/linux/host_source.h"

#include "hardware/linux/host_installation.h"
#include "hardware/linux/host_restart.h"
#include "hardware/linux/polkit_change.h"
#include "hardware/linux/sysfs_bus.h"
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
#include <linux/if_packet.h>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

const fs::path kNetClass = "/sys/class/net";
const fs::path kPciDevices = "/sys/bus/pci/devices";
constexpr const char* kInstancePrefix = "LINUX\\NET\\";

// The MII register ioctls, which are neither ethtool nor netlink requests.
class ControlSocket {
public:
    ControlSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~ControlSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;
    bool MiiIoctl(unsigned long request, const std::string& interface, mii_ioctl_data& mii) const {
        if (m_fd < 0 || interface.size() >= IFNAMSIZ)
            return false;
        ifreq data{};
        std::memcpy(data.ifr_name, interface.c_str(), interface.size());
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
    if (errno == EPERM || errno == EACCES)
        platform::SetErrorDetail(ERROR_ACCESS_DENIED,
                                 what + " needs the " + right + " right (run as root)");
    return false;
}

bool PhyAddress(const ControlSocket& socket, const std::string& interface, mii_ioctl_data& mii) {
    std::memset(&mii, 0, sizeof mii);
    return socket.MiiIoctl(SIOCGMIIPHY, interface, mii);
}

// Whether virtual interfaces are listed as adapters rather than as hidden devices.
bool VirtualInterfacesShown() {
    const char* shown = std::getenv("PROBIX_HOST_VIRTUAL");
    return shown && std::string(shown) == "1";
}

// The I/O ports a PCI function decodes: its first resource line when that is an I/O range.
std::optional<std::pair<std::uint64_t, std::uint64_t>> IoPorts(const fs::path& pciFolder) {
    std::ifstream resources(pciFolder / "resource");
    unsigned long long start = 0, end = 0, flags = 0;
    if (resources >> std::hex >> start >> end >> flags && (flags & 0x100))
        return std::make_pair(start, end);
    return std::nullopt;
}

} // namespace

// A raw socket bound to one interface, with a thread that hands received frames on.
class FrameSocket {
public:
    FrameSocket(const std::string& interface, std::function<void(const Frame&)> receiver)
        : m_receiver(std::move(receiver)) {
        m_fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        if (m_fd < 0)
            Refused("sending and receiving test frames on " + interface, "CAP_NET_RAW");
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = static_cast<int>(::if_nametoindex(interface.c_str()));
        if (m_fd >= 0 &&
            (address.sll_ifindex == 0 ||
             ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0 && m_wake >= 0)
            m_thread = std::thread([this] { Receive(); });
    }
    ~FrameSocket() {
        if (m_thread.joinable()) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
            m_thread.join();
        }
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_wake >= 0)
            ::close(m_wake);
    }
    FrameSocket(const FrameSocket&) = delete;
    FrameSocket& operator=(const FrameSocket&) = delete;

    DWORD Send(const Frame& frame) {
        if (m_fd < 0)
            return ERROR_ACCESS_DENIED; // its reason was recorded when the socket was refused
        return ::send(m_fd, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size())
                   ? ERROR_SUCCESS
                   : ERROR_GEN_FAILURE;
    }

private:
    void Receive() {
        Frame buffer(65536);
        while (true) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                return;
            sockaddr_ll from{};
            socklen_t fromSize = sizeof from;
            ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
            // The socket sees the device's own outgoing frames too; they were not received.
            if (got > 0 && from.sll_pkttype != PACKET_OUTGOING && m_receiver)
                m_receiver(Frame(buffer.begin(), buffer.begin() + got));
        }
    }

    int m_fd = -1;
    int m_wake = -1;
    std::function<void(const Frame&)> m_receiver;
    std::thread m_thread;
};

HostSource::HostSource() : m_kernel(SystemKernelRequests()), m_links(*m_kernel) {}
HostSource::~HostSource() = default;

std::string HostSource::InterfaceOf(const std::string& instanceId) {
    const std::string prefix = kInstancePrefix;
    return instanceId.compare(0, prefix.size(), prefix) == 0 ? instanceId.substr(prefix.size())
                                                             : std::string();
}

bool HostSource::ReadPciConfig(unsigned bus, unsigned device, PciConfigSpace& space) {
    char name[32];
    std::snprintf(name, sizeof name, "0000:%02x:%02x.0", bus, device);
    space.fill(0xFF);
    std::ifstream in(kPciDevices / name / "config", std::ios::binary);
    if (!in)
        return true; // an empty slot
    space.fill(0);
    in.read(reinterpret_cast<char*>(space.data()), static_cast<std::streamsize>(space.size()));
    return in.gcount() > 0;
}

std::string HostSource::InterfaceAtIoBase(std::uint32_t ioBase) {
    {
        std::lock_guard lock(m_inventoryMutex);
        if (m_inventory) {
            for (const auto& range : m_ioRanges)
                if (ioBase >= range.start && ioBase <= range.end)
                    return range.interface;
            return {};
        }
    }
    NetworkDevices(); // no inventory yet
    return InterfaceAtIoBase(ioBase);
}

std::string HostSource::DriverKeyOf(const std::string& instanceId) {
    NetworkDeviceList devices;
    {
        std::lock_guard lock(m_inventoryMutex);
        devices = m_inventory;
    }
    if (!devices)
        devices = NetworkDevices();
    const NetworkDeviceInfo* device = devices->Find(instanceId);
    return device ? device->driverKey : std::string();
}

bool HostSource::ReadStationAddress(std::uint32_t ioBase, MacAddress& mac) {
    const std::string interface = InterfaceAtIoBase(ioBase);
    auto parsed =
        interface.empty() ? std::nullopt : ParseMac(ReadSysfsLine(kNetClass / interface / "address"));
    if (parsed)
        mac = *parsed;
    return parsed.has_value();
}

bool HostSource::ReadRegister(std::uint32_t port, std::uint8_t& value) {
    int fd = ::open("/dev/port", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Refused("reading the controller's registers (/dev/port)", "CAP_SYS_RAWIO");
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

bool HostSource::PhyRequest(std::uint32_t ioBase, unsigned reg, bool write, std::uint16_t& value) {
    ControlSocket socket;
    mii_ioctl_data mii{};
    const std::string interface = InterfaceAtIoBase(ioBase);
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
    if (m_kernel->Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&info), sizeof info}) != 0 ||
        info.testinfo_len == 0)
        return false;
    std::vector<std::uint8_t> buffer(sizeof(ethtool_test) + info.testinfo_len * sizeof(__u64));
    auto* test = reinterpret_cast<ethtool_test*>(buffer.data());
    test->cmd = ETHTOOL_TEST;
    test->flags = ETH_TEST_FL_OFFLINE;
    test->len = info.testinfo_len;
    if (m_kernel->Ethtool(interface, buffer) != 0)
        return false;
    result = (test->flags & ETH_TEST_FL_FAILED) ? 2 : 1;
    return true;
}

bool HostSource::RestartNway(std::uint32_t ioBase) {
    const std::string interface = InterfaceAtIoBase(ioBase);
    ethtool_value value{};
    value.cmd = ETHTOOL_NWAY_RST;
    return !interface.empty() &&
           m_kernel->Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&value), sizeof value}) == 0;
}

bool HostSource::IsNwayComplete(std::uint32_t ioBase, bool& complete) {
    std::uint16_t status = 0;
    if (!ReadPhy(ioBase, MII_BMSR, status))
        return false;
    complete = (status & BMSR_ANEGCOMPLETE) != 0;
    return true;
}

NetworkDeviceList HostSource::NetworkDevices() {
    // Read name by name: an interface that goes while the folder is read (a peer deleted
    // meanwhile) is passed over, and never ends the listing of the others.
    std::vector<std::string> interfaces;
    if (DIR* folder = ::opendir(kNetClass.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "lo" &&
                ReadSysfsLine(kNetClass / name / "type") == "1")
                interfaces.push_back(name);
        }
        ::closedir(folder);
    }
    std::sort(interfaces.begin(), interfaces.end());
    // An interface that came or went while the program runs is installed or removed as a
    // device manager would: its driver key is there before anything looks for it.
    // Until that succeeds, every listing tries again.
    bool cameOrWent = false;
    {
        std::lock_guard lock(m_inventoryMutex);
        if (!m_installedInterfaces)
            m_installedInterfaces = interfaces; // the start brought the keys in line
        cameOrWent = *m_installedInterfaces != interfaces;
    }
    if (cameOrWent) {
        if (std::string error; SyncHostDriverKeys(error)) {
            std::lock_guard lock(m_inventoryMutex);
            m_installedInterfaces = interfaces;
        } else {
            OutputDebugStringA(("the driver keys could not follow the interfaces: " + error + "\n").c_str());
        }
    }
    // An interface keeps its driver key from start to start, whatever comes and goes beside it.
    const auto keys = AssignDriverKeys(interfaces);
    const bool virtualShown = VirtualInterfacesShown();
    std::vector<NetworkDeviceInfo> devices;
    std::vector<IoRange> ranges;
    std::map<std::string, unsigned> indexes;
    for (size_t i = 0; i < interfaces.size(); ++i) {
        indexes[interfaces[i]] = static_cast<unsigned>(
            std::strtoul(ReadSysfsLine(kNetClass / interfaces[i] / "ifindex").c_str(), nullptr, 10));
        const InterfaceBus bus = FindInterfaceBus(interfaces[i]);
        if (const auto ports = bus.pci ? IoPorts(bus.pciFolder) : std::nullopt)
            ranges.push_back({ports->first, ports->second, interfaces[i]});
        const std::string& pci = bus.pciAddress;
        const std::string key = keys.at(interfaces[i]);
        NetworkDeviceInfo info;
        info.instanceId = kInstancePrefix + interfaces[i];
        info.description = pci.empty() ? interfaces[i] : interfaces[i] + " (PCI " + pci + ")";
        info.netCfgInstanceId = "{" + interfaces[i] + "}";
        info.driverKey = key;
        // A virtual interface (veth, bridge) is no device the device manager would show, unless
        // the user asked for it; then it stands on the bus the adapters are listed from.
        const bool virtualAdapter = !bus.hasDevice && virtualShown;
        info.busType = pci.empty() && !virtualAdapter ? 0 : 5;
        info.hidden = !bus.hasDevice && !virtualAdapter;
        devices.push_back(std::move(info));
    }
    auto inventory = std::make_shared<const NetworkDeviceSet>(std::move(devices));
    std::lock_guard lock(m_inventoryMutex);
    m_inventory = inventory;
    m_ioRanges = std::move(ranges);
    m_indexes = std::move(indexes);
    return inventory;
}

std::string HostSource::SyncMachineFolder() {
    // A change killed halfway is finished before anything reads the devices.
    {
        std::lock_guard lock(m_kernelMutex);
        if (std::string problems = RepairAbandonedChanges(*m_kernel); !problems.empty())
            OutputDebugStringA(("an interrupted change was not wholly put back: " + problems + "\n").c_str());
    }
    std::string error;
    return SyncHostDriverKeys(error) ? std::string() : error;
}

std::optional<LinkState> HostSource::Link(const std::string& interface) {
    // One page refresh asks several of these in a row; they share one kernel request.
    constexpr std::uint64_t kFreshMs = 20;
    const std::uint64_t now = platform::NowMs();
    std::lock_guard lock(m_linkMutex);
    auto cached = m_linkCache.find(interface);
    if (cached != m_linkCache.end() && now - cached->second.readAtMs < kFreshMs)
        return cached->second.state;
    auto state = m_links.Read(interface);
    if (!state)
        if (const auto renamed = RenamedTo(interface))
            state = m_links.Read(*renamed);
    if (!state) {
        m_linkCache.erase(interface);
        return std::nullopt;
    }
    m_linkCache[interface] = {*state, now};
    return state;
}

bool HostSource::CurrentAddress(const std::string& instanceId, MacAddress& mac) {
    auto link = Link(InterfaceOf(instanceId));
    if (!link || !link->mac)
        return false;
    mac = *link->mac;
    return true;
}

bool HostSource::MediaConnected(const std::string& instanceId, bool& connected) {
    auto link = Link(InterfaceOf(instanceId));
    if (!link || !link->carrier)
        return false;
    connected = *link->carrier;
    return true;
}

std::optional<std::string> HostSource::RenamedTo(const std::string& interface) {
    unsigned index = 0;
    {
        std::lock_guard lock(m_inventoryMutex);
        const auto found = m_indexes.find(interface);
        index = found == m_indexes.end() ? 0 : found->second;
    }
    char name[IF_NAMESIZE] = {};
    if (index == 0 || !::if_indextoname(index, name) || interface == name)
        return std::nullopt;
    return std::string(name);
}

bool HostSource::LinkSpeedMbps(const std::string& instanceId, std::uint32_t& mbps) {
    auto speed = m_links.SpeedMbps(InterfaceOf(instanceId));
    if (!speed)
        if (const auto renamed = RenamedTo(InterfaceOf(instanceId)))
            speed = m_links.SpeedMbps(*renamed);
    if (speed)
        mbps = *speed;
    return speed.has_value();
}

bool HostSource::ReadCounter(const std::string& instanceId, Counter counter, CounterValue& value) {
    auto link = Link(InterfaceOf(instanceId));
    if (!link || !link->hasCounters)
        return false;
    const std::uint64_t counters[] = {link->txPackets, link->rxPackets, link->txErrors,
                                      link->rxErrors};
    value.value = counters[static_cast<int>(counter)];
    value.wide = true;
    return true;
}

DWORD HostSource::TransmitFrame(const std::string& instanceId, const Frame& frame) {
    std::lock_guard lock(m_mutex);
    auto it = m_sockets.find(InterfaceOf(instanceId));
    if (it == m_sockets.end())
        it = m_sockets
                 .emplace(InterfaceOf(instanceId),
                          std::make_unique<FrameSocket>(InterfaceOf(instanceId), nullptr))
                 .first;
    return it->second->Send(frame);
}

void HostSource::SetFrameReceiver(const std::string& instanceId,
                                  std::function<void(const Frame&)> receiver) {
    std::lock_guard lock(m_mutex);
    const std::string interface = InterfaceOf(instanceId);
    m_sockets.erase(interface);
    if (receiver)
        m_sockets.emplace(interface, std::make_unique<FrameSocket>(interface, std::move(receiver)));
}

DWORD HostSource::AcceptInstallParams(const std::string& instanceId, DWORD) {
    return fs::exists(kNetClass / InterfaceOf(instanceId)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD HostSource::RestartDevice(const std::string& instanceId) {
    const std::string key = DriverKeyOf(instanceId);
    if (key.empty())
        return ERROR_FILE_NOT_FOUND;
    std::lock_guard lock(m_kernelMutex);
    const DWORD error = RestartWithDriverKey(*m_kernel, InterfaceOf(instanceId), DriverKeyPath(key),
                                             ChangeThroughPolkit);
    // The device's state changed under the cached one.
    std::lock_guard links(m_linkMutex);
    m_linkCache.erase(InterfaceOf(instanceId));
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
        std::lock_guard lock(m_linkMutex);
        for (const auto& [name, cached] : m_linkCache)
            if (cached.state.mac == mac)
                interface = name;
    }
    if (!interface)
        interface = m_links.InterfaceWithAddress(mac);
    return interface ? m_links.Ipv4Address(*interface) : std::nullopt;
}

} // namespace hardware::linuxhost
