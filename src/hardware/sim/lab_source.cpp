/*
 * Plays the hardware of a lab by combining the current lab snapshot with per-device state kept in
 * memory. Calls that need this state find the device by instance id or I/O port, take m_mutex and
 * go through StateOf, which starts a device on first use by reading its driver key. PHY loopback,
 * cable and the time of the last auto-negotiation decide whether the link is up, and the link
 * register bit, PHY status and media state derive from that. Faults are looked up in the snapshot
 * at the time of a call, while driver settings hold until the device restarts.
 */
#include "hardware/sim/lab_source.h"

#include "protocol/driver_key.h"

#include "platform/clock.h"
#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"
#include "platform/setup/device_installer.h"

#include <algorithm>

namespace hardware::sim {
namespace {

constexpr std::uint32_t kJumboFrameSize = 9014;
constexpr std::uint32_t kStandardFrameSize = 1514;
constexpr DWORD kNoSuchDevice = ERROR_FILE_NOT_FOUND;
constexpr DWORD kRefused = ERROR_GEN_FAILURE;

// A device's driver key, which its driver reads at start; none when it cannot be opened.
platform::OpenedKey OpenDriverKey(const std::string& driverKey) {
    const std::string path = protocol::driver_key::DriverKeyPath(driverKey);
    platform::OpenedKey key;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.Receive());
    return key;
}

// A text value of the driver key, as the driver takes it up; empty when it is missing or no text.
std::string DriverText(HKEY key, const char* name) {
    if (!key)
        return {};
    char data[512];
    // One byte is held back because registry strings need not be stored with a terminator; the
    // zero is added after the read. Text above 511 bytes makes the query fail and so counts as
    // missing.
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    data[size] = 0;
    return data;
}

// Compares the text exactly, so a missing value, which arrives as empty, falls through to the
// speed the lab gives the device.
std::uint32_t SpeedForDuplexMode(const std::string& mode, std::uint32_t autoSpeed) {
    if (mode == "2" || mode == "3")
        return 10;
    if (mode == "4" || mode == "5")
        return 100;
    if (mode == "6")
        return 1000;
    return autoSpeed;
}

} // namespace

LabSource::LabSource(std::filesystem::path labFile) : m_file(std::move(labFile)) {}

std::string LabSource::Problem() {
    return m_file.Problem();
}

LabSource::DeviceState& LabSource::StateOf(const LabNetworkDevice& device) {
    // Indexing creates the entry on first use. The caller must hold m_mutex, and the reference
    // stays usable because entries are not erased here.
    DeviceState& state = m_devices[device.info.instanceId];
    if (!state.started)
        StartDevice(device, state);
    return state;
}

// Resets what a driver start resets: settings, PHY registers and the counters' time base. The
// receiver and the restart count are left alone, so they outlive a restart.
void LabSource::StartDevice(const LabNetworkDevice& device, DeviceState& state) {
    state.started = true;
    state.settings = Settings{};
    // The driver asks for the few values it knows, as a miniport reads its configuration.
    const platform::OpenedKey key = OpenDriverKey(device.info.driverKey);
    auto find = [&](const char* name) { return DriverText(key.Get(), name); };
    state.settings.currentAddress = device.mac;
    // A missing or unparsable NetworkAddress leaves the lab's own address in place.
    if (auto address = ParseMac(find("NetworkAddress")))
        state.settings.currentAddress = *address;
    state.settings.speedMbps = SpeedForDuplexMode(find("DuplexMode"), device.speedMbps);
    state.settings.maxFrameSize = find("Jumboframe") == "6" ? kJumboFrameSize : kStandardFrameSize;
    state.phy.fill(0);
    // Zero means no negotiation is pending, so a device first seen with its cable plugged has link
    // at once instead of after kNwayMs.
    state.nwayStartMs = 0;
    state.startedAtMs = platform::NowMs();
}

bool LabSource::Loopback(const DeviceState& state) const {
    return state.phy[kLoopbackRegister] == kLoopbackMode;
}

bool LabSource::NwayComplete(const LabNetworkDevice& device, const DeviceState& state) const {
    // Started at 10000 ms, negotiation is complete from 11500 ms on. Without a cable, or with
    // LinkUnsettled, it does not complete however long one waits.
    return device.cablePlugged && !device.Has(LabFault::LinkUnsettled) &&
           (state.nwayStartMs == 0 || platform::NowMs() >= state.nwayStartMs + kNwayMs);
}

bool LabSource::LinkUp(const LabNetworkDevice& device, DeviceState& state) {
    // Loopback counts as link even with the cable out, since the frames do not leave the device.
    return Loopback(state) || NwayComplete(device, state);
}

const LabNetworkDevice* LabSource::DeviceAtPort(const IndexedLab& lab, std::uint32_t port) const {
    const LabPciFunction* function = lab.FunctionForPort(port);
    return function ? lab.DeviceOn(function->slot) : nullptr;
}

template <class Act> bool LabSource::WithDevice(const std::string& instanceId, Act act) {
    // The local snapshot must live until act returns, because the device pointer points into it.
    auto lab = m_file.Current();
    const LabNetworkDevice* device = lab->Device(instanceId);
    if (!device)
        return false;
    std::lock_guard lock(m_mutex);
    act(*device, StateOf(*device));
    return true;
}

template <class Act> bool LabSource::WithDeviceAtPort(std::uint32_t port, Act act) {
    auto lab = m_file.Current();
    const LabNetworkDevice* device = DeviceAtPort(*lab, port);
    if (!device)
        return false;
    std::lock_guard lock(m_mutex);
    // Here act's own result is passed on, so false can mean a refused operation as well as no
    // device; WithDevice returns true once act has run.
    return act(*device, StateOf(*device));
}

bool LabSource::ReadPciConfig(unsigned bus, unsigned device, PciConfigSpace& space) {
    auto lab = m_file.Current();
    const LabPciFunction* function = lab->FunctionAt(PciSlot{bus, device});
    if (!function) {
        // An empty slot is a successful read of all ones, as on a real PCI bus; false is kept for
        // a read that failed.
        space.fill(0xFF);
        return true;
    }
    if (const LabNetworkDevice* net = lab->DeviceOn(function->slot);
        net && net->Has(LabFault::ConfigRead))
        return false;
    space = function->ConfigSpace();
    return true;
}

bool LabSource::ReadStationAddress(std::uint32_t ioBase, MacAddress& mac) {
    auto lab = m_file.Current();
    const LabPciFunction* function = lab->FunctionForPort(ioBase);
    if (!function)
        return false;
    if (const LabNetworkDevice* device = lab->DeviceOn(function->slot)) {
        // This is the lab's address for the device, not the driver's NetworkAddress override,
        // which CurrentAddress reports.
        mac = device->mac;
        return true;
    }
    if (function->stationAddress) {
        mac = *function->stationAddress;
        return true;
    }
    return false;
}

bool LabSource::ReadRegister(std::uint32_t port, std::uint8_t& value) {
    auto lab = m_file.Current();
    const LabPciFunction* function = lab->FunctionForPort(port);
    if (!function)
        return false;
    std::lock_guard lock(m_mutex);
    value = m_registers.count(port) ? m_registers[port] : 0;
    if (port - function->IoBase() == kLinkRegister) {
        // The link bit is worked out on each read, whatever was written: a register holding 0xFF
        // reads as 0xFD while the link is down. A function without a network device reads it as
        // clear.
        value &= static_cast<std::uint8_t>(~kLinkBit);
        if (const LabNetworkDevice* device = lab->DeviceOn(function->slot);
            device && LinkUp(*device, StateOf(*device)))
            value |= kLinkBit;
    }
    return true;
}

bool LabSource::WriteRegister(std::uint32_t port, std::uint8_t value) {
    auto lab = m_file.Current();
    if (!lab->FunctionForPort(port))
        return false;
    std::lock_guard lock(m_mutex);
    m_registers[port] = value;
    return true;
}

bool LabSource::ReadPhy(std::uint32_t ioBase, unsigned reg, std::uint16_t& value) {
    return reg < 32 &&
           WithDeviceAtPort(ioBase, [&](const LabNetworkDevice& device, DeviceState& state) {
               value = state.phy[reg];
               // The stored value is replaced for this register. With link and negotiation
               // complete it reads 0x782D; in loopback with the cable out, 0x780D.
               if (reg == 1) // status: link up (bit 2), auto-negotiation complete (bit 5)
                   value = static_cast<std::uint16_t>((LinkUp(device, state) ? 0x0004 : 0) |
                                                      (NwayComplete(device, state) ? 0x0020 : 0) |
                                                      0x7809);
               return true;
           });
}

bool LabSource::WritePhy(std::uint32_t ioBase, unsigned reg, std::uint16_t value) {
    return reg < 32 &&
           WithDeviceAtPort(ioBase, [&](const LabNetworkDevice& device, DeviceState& state) {
               if (device.Has(LabFault::PhyWrite))
                   return false; // as a host without the right to write the PHY
               // Must be sampled before the write. Changing register 11 from 2 to 0 then restarts
               // negotiation and the link is down for 1500 ms, while writes that do not leave
               // loopback keep the timing as it is.
               const bool wasLoopback = Loopback(state);
               state.phy[reg] = value;
               // Leaving loopback starts auto-negotiation afresh.
               if (wasLoopback && !Loopback(state))
                   state.nwayStartMs = platform::NowMs();
               return true;
           });
}

bool LabSource::RunSelfTest(std::uint32_t ioBase, SelfTest test, std::uint32_t& result) {
    auto lab = m_file.Current();
    if (!lab->FunctionForPort(ioBase))
        return false;
    const LabNetworkDevice* device = DeviceAtPort(*lab, ioBase);
    const bool broken =
        device && device->Has(test == SelfTest::Register ? LabFault::Register : LabFault::Eeprom);
    // The result is 2 for a failed test and 1 for a passed one; the return value only says that a
    // function was there to test. A function without a network device passes.
    result = broken ? 2 : 1;
    return true;
}

bool LabSource::RestartNway(std::uint32_t ioBase) {
    return WithDeviceAtPort(ioBase, [](const LabNetworkDevice&, DeviceState& state) {
        state.nwayStartMs = platform::NowMs();
        return true;
    });
}

bool LabSource::IsNwayComplete(std::uint32_t ioBase, bool& complete) {
    return WithDeviceAtPort(ioBase, [&](const LabNetworkDevice& device, DeviceState& state) {
        complete = NwayComplete(device, state);
        return true;
    });
}

NetworkDeviceList LabSource::NetworkDevices() {
    auto lab = m_file.Current();
    std::lock_guard lock(m_mutex);
    // Comparing pointers is enough because m_listedLab keeps the old snapshot alive, so a new one
    // cannot reuse its address. Callers get the same list object until the snapshot changes, and
    // can use that to spot a change.
    if (lab != m_listedLab) {
        std::vector<NetworkDeviceInfo> devices;
        devices.reserve(lab->devices.size());
        for (const auto& device : lab->devices)
            devices.push_back(device.info);
        m_deviceList = std::make_shared<const NetworkDeviceSet>(std::move(devices));
        m_listedLab = std::move(lab);
    }
    return m_deviceList;
}

bool LabSource::CurrentAddress(const std::string& instanceId, MacAddress& mac) {
    return WithDevice(instanceId, [&](const LabNetworkDevice&, DeviceState& state) {
        mac = state.settings.currentAddress;
    });
}

bool LabSource::MediaConnected(const std::string& instanceId, bool& connected) {
    return WithDevice(instanceId, [&](const LabNetworkDevice& device, DeviceState& state) {
        connected = LinkUp(device, state);
    });
}

bool LabSource::LinkSpeedMbps(const std::string& instanceId, std::uint32_t& mbps) {
    return WithDevice(instanceId, [&](const LabNetworkDevice&, DeviceState& state) {
        mbps = state.settings.speedMbps;
    });
}

bool LabSource::ReadCounter(const std::string& instanceId, Counter counter, CounterValue& value) {
    return WithDevice(instanceId, [&](const LabNetworkDevice& device, DeviceState& state) {
        // A device's counters start again from the lab's values when it starts.
        const auto index = static_cast<size_t>(counter);
        // Whole seconds only: with start 1000 and 50 per second, 2900 ms after the start the
        // counter reads 1100. A narrow counter wraps at 32 bits, as the mask below shows.
        const std::uint64_t seconds = (platform::NowMs() - state.startedAtMs) / 1000;
        value.wide = device.counters.wide;
        value.value = device.counters.start[index] + device.counters.perSecond[index] * seconds;
        if (!value.wide)
            value.value &= 0xFFFFFFFFu;
    });
}

DWORD LabSource::TransmitFrame(const std::string& instanceId, const Frame& frame) {
    auto lab = m_file.Current();
    const LabNetworkDevice* device = lab->Device(instanceId);
    if (!device)
        return kNoSuchDevice;
    std::function<void(const Frame&)> receiver;
    Frame echoed = frame;
    {
        std::lock_guard lock(m_mutex);
        DeviceState& state = StateOf(*device);
        // 14 bytes is an Ethernet header. The check comes before the loopback test, so a bad size
        // is refused in either mode, and it ensures that echoed.back() has a byte to change.
        if (frame.size() < 14 || frame.size() > state.settings.maxFrameSize)
            return ERROR_INVALID_PARAMETER;
        if (!Loopback(state) || device->Has(LabFault::LoopbackLost))
            return ERROR_SUCCESS; // out on the wire, or lost: nothing comes back
        if (device->Has(LabFault::LoopbackChanged))
            echoed.back() ^= 0xFF;
        // Copied under the lock but called after its release, so a slow receiver does not hold up
        // other threads.
        receiver = state.receiver;
    }
    if (receiver)
        receiver(echoed);
    return ERROR_SUCCESS;
}

void LabSource::SetFrameReceiver(const std::string& instanceId,
                                 std::function<void(const Frame&)> receiver) {
    std::lock_guard lock(m_mutex);
    // Works before the device has started and for an id the lab does not list; the entry stays
    // unstarted, and StateOf later starts it with the receiver kept.
    m_devices[instanceId].receiver = std::move(receiver);
}

DWORD LabSource::AcceptInstallParams(const std::string& instanceId, DWORD scope) {
    auto lab = m_file.Current();
    const LabNetworkDevice* device = lab->Device(instanceId);
    if (!device)
        return kNoSuchDevice;
    // Each fault refuses just its own scope, so the first step can pass and the second fail; other
    // scope values are accepted.
    if ((scope == 1 && device->Has(LabFault::RestartFirst)) ||
        (scope == 2 && device->Has(LabFault::RestartSecond)))
        return kRefused;
    return ERROR_SUCCESS;
}

DWORD LabSource::RestartDevice(const std::string& instanceId) {
    auto lab = m_file.Current();
    const LabNetworkDevice* device = lab->Device(instanceId);
    if (!device)
        return kNoSuchDevice;
    if (device->Has(LabFault::RestartCall))
        return kRefused;
    std::lock_guard lock(m_mutex);
    // Indexed directly because StateOf would start an unseen device just before StartDevice starts
    // it again. Rereading the driver key there is what makes changed values take effect.
    DeviceState& state = m_devices[instanceId];
    StartDevice(*device, state);
    ++state.restarts;
    // Has to follow StartDevice, which sets this to zero; otherwise the link would be up
    // immediately after a restart.
    state.nwayStartMs = platform::NowMs();
    return ERROR_SUCCESS;
}

int LabSource::RestartCount(const std::string& instanceId) {
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(instanceId);
    // Looks up without inserting, so asking about an unknown device creates no state.
    return it == m_devices.end() ? 0 : it->second.restarts;
}

std::optional<std::string> LabSource::Ipv4Address(const MacAddress& mac) {
    auto lab = m_file.Current();
    for (const auto& device : lab->devices) {
        if (device.ipv4.empty())
            continue;
        std::lock_guard lock(m_mutex);
        // Matches the address in use, so a device with a NetworkAddress override is found by that
        // one. StateOf may start devices along the way, and the first match wins.
        if (StateOf(device).settings.currentAddress == mac)
            return device.ipv4;
    }
    return std::nullopt;
}

} // namespace hardware::sim
