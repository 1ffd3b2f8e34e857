// The hardware behind the two drivers: the simulated lab or the real host. The drivers answer
// their I/O controls from it; device installation asks it for the present devices.
#pragma once

#include "hardware/mac_address.h"

#include "platform/registry/reg_tree.h"
#include "platform/win_types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hardware {

using PciConfigSpace = std::array<std::uint8_t, 256>;
using Frame = std::vector<std::uint8_t>;

enum class SelfTest { Register, Eeprom };
// In the order of protocol::kCounters.
enum class Counter { XmitOk, RcvOk, XmitError, RcvError };
static_assert(protocol::CounterIndex(OID_GEN_XMIT_OK) == static_cast<int>(Counter::XmitOk) &&
                  protocol::CounterIndex(OID_GEN_RCV_OK) == static_cast<int>(Counter::RcvOk) &&
                  protocol::CounterIndex(OID_GEN_XMIT_ERROR) ==
                      static_cast<int>(Counter::XmitError) &&
                  protocol::CounterIndex(OID_GEN_RCV_ERROR) == static_cast<int>(Counter::RcvError),
              "a source's counters are the protocol's, in its order");

struct NetworkDeviceInfo {
    std::string instanceId;
    std::string description;
    std::string netCfgInstanceId;
    std::string driverKey; // below Control\Class\{net class guid}
    int busType = protocol::kPciBusType;
    bool hidden = false;
    int kernelIndex = 0; // a host interface's index, as the listing found it; 0 in a lab
};

// The network devices in the source's order, found by instance id or NetCfgInstanceId without
// a walk of them all (names compare without regard to case, as Windows compares them).
class NetworkDeviceSet {
public:
    explicit NetworkDeviceSet(std::vector<NetworkDeviceInfo> devices);
    // The indexes view the set's own names.
    NetworkDeviceSet(const NetworkDeviceSet&) = delete;
    NetworkDeviceSet& operator=(const NetworkDeviceSet&) = delete;

    auto begin() const { return m_devices.begin(); }
    auto end() const { return m_devices.end(); }
    size_t size() const { return m_devices.size(); }
    const NetworkDeviceInfo* Find(std::string_view instanceId) const;
    const NetworkDeviceInfo* FindByNetCfg(std::string_view netCfgInstanceId) const;

private:
    using Index =
        std::unordered_map<std::string_view, size_t, platform::NoCaseHash, platform::NoCaseEqual>;
    std::vector<NetworkDeviceInfo> m_devices;
    Index m_byInstanceId;
    Index m_byNetCfg;
};

// The devices as the source keeps them: callers share one set rather than copy it.
using NetworkDeviceList = std::shared_ptr<const NetworkDeviceSet>;

struct CounterValue {
    std::uint64_t value = 0;
    bool wide = false; // a 64-bit counter
};

class HardwareSource {
public:
    virtual ~HardwareSource() = default;

    // What keeps the source from working as configured (a lab file that does not parse), or empty.
    virtual std::string Problem() = 0;
    // Brings what the machine folder keeps of this hardware (driver keys) in line with it; a
    // program calls it once as it starts. Returns what went wrong, or empty.
    virtual std::string SyncMachineFolder() { return {}; }

    // PCI function 0 of bus/device; an empty slot reads as all 0xFF. False when the read fails.
    virtual bool ReadPciConfig(unsigned bus, unsigned device, PciConfigSpace& space) = 0;
    // The controllers, addressed by their I/O base (or a port within it).
    virtual bool ReadStationAddress(std::uint32_t ioBase, MacAddress& mac) = 0;
    virtual bool ReadRegister(std::uint32_t port, std::uint8_t& value) = 0;
    virtual bool WriteRegister(std::uint32_t port, std::uint8_t value) = 0;
    virtual bool ReadPhy(std::uint32_t ioBase, unsigned reg, std::uint16_t& value) = 0;
    virtual bool WritePhy(std::uint32_t ioBase, unsigned reg, std::uint16_t value) = 0;
    // result 1 is a pass.
    virtual bool RunSelfTest(std::uint32_t ioBase, SelfTest test, std::uint32_t& result) = 0;
    virtual bool RestartNway(std::uint32_t ioBase) = 0;
    virtual bool IsNwayComplete(std::uint32_t ioBase, bool& complete) = 0;

    virtual NetworkDeviceList NetworkDevices() = 0;
    virtual bool CurrentAddress(const std::string& instanceId, MacAddress& mac) = 0;
    virtual bool MediaConnected(const std::string& instanceId, bool& connected) = 0;
    virtual bool LinkSpeedMbps(const std::string& instanceId, std::uint32_t& mbps) = 0;
    virtual bool ReadCounter(const std::string& instanceId, Counter counter,
                             CounterValue& value) = 0;
    // Puts a frame on the device's wire. What comes back to the device is handed to its receiver.
    virtual DWORD TransmitFrame(const std::string& instanceId, const Frame& frame) = 0;
    virtual void SetFrameReceiver(const std::string& instanceId,
                                  std::function<void(const Frame&)> receiver) = 0;

    // The two steps of a property-change restart that may be refused, and the restart itself:
    // the device stops, starts and takes up the values now in its driver key.
    virtual DWORD AcceptInstallParams(const std::string& instanceId, DWORD scope) = 0;
    virtual DWORD RestartDevice(const std::string& instanceId) = 0;

    // The IPv4 address, as dotted text, of the interface with that station address.
    virtual std::optional<std::string> Ipv4Address(const MacAddress& mac) = 0;
    // The IPv4 address of the named interface, for a source whose devices are interfaces (two
    // of them may share one station address); nothing where there is none.
    virtual std::optional<std::string> InterfaceIpv4Address(const std::string&) {
        return std::nullopt;
    }
};

} // namespace hardware
