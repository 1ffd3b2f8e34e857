// What a lab file describes: PCI functions and network devices, with the faults to inject.
#pragma once

#include "hardware/hardware_source.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hardware::sim {

struct PciSlot {
    unsigned bus = 0;
    unsigned device = 0;
    bool operator==(const PciSlot&) const = default;
};

struct LabPciFunction {
    PciSlot slot;
    std::uint16_t vendorId = 0;
    std::uint16_t deviceId = 0;
    std::uint8_t classCode = 0;
    std::uint8_t subclass = 0;
    std::uint8_t revision = 0;
    std::uint32_t bar0 = 0;
    std::uint16_t subsystemVendorId = 0;
    std::uint16_t subsystemId = 0;
    std::uint8_t interruptLine = 0;
    std::optional<MacAddress> stationAddress; // for a function no network device stands for

    PciConfigSpace ConfigSpace() const;
    // The I/O base that BAR0 decodes (bit 0 set: I/O space), or 0.
    std::uint32_t IoBase() const;
};

struct LabCounters {
    bool wide = true;
    // In the order of protocol::kCounters.
    std::array<std::uint64_t, protocol::kCounterCount> start{};
    std::array<std::uint64_t, protocol::kCounterCount> perSecond{}; // how each advances with time
};

// The faults a device can be told to show.
enum class LabFault {
    Register,
    Eeprom,
    LoopbackLost,
    LoopbackChanged,
    ConfigRead,
    RestartFirst,
    RestartSecond,
    RestartCall,
    LinkUnsettled,
    PhyWrite
};

struct LabFaultName {
    LabFault fault;
    const char* name;
};

// Every fault with the name the lab file and prefixctl give it, in the enumeration's order.
inline constexpr std::array<LabFaultName, 10> kLabFaultNames = {{
    {LabFault::Register, "register"},
    {LabFault::Eeprom, "eeprom"},
    {LabFault::LoopbackLost, "loopback-lost"},
    {LabFault::LoopbackChanged, "loopback-changed"},
    {LabFault::ConfigRead, "config-read"},
    {LabFault::RestartFirst, "restart-first"},
    {LabFault::RestartSecond, "restart-second"},
    {LabFault::RestartCall, "restart-call"},
    {LabFault::LinkUnsettled, "link-unsettled"},
    {LabFault::PhyWrite, "phy-write"},
}};

const char* FaultName(LabFault fault);
std::optional<LabFault> FaultFromName(std::string_view name);

struct LabNetworkDevice {
    NetworkDeviceInfo info;
    MacAddress mac{};
    std::string ipv4;
    std::optional<PciSlot> pci;
    bool cablePlugged = true;
    std::uint32_t speedMbps = 1000;
    LabCounters counters;
    std::set<LabFault> faults;

    bool Has(LabFault fault) const { return faults.count(fault) != 0; }
};

struct Lab {
    std::vector<LabPciFunction> pci;
    std::vector<LabNetworkDevice> devices;
};

// The size of a PCI function's I/O range, from the base its BAR0 decodes.
constexpr std::uint32_t kIoRangeSize = 0x100;

nlohmann::json ToJson(const Lab& lab);
// Reads a lab; false with what is wrong (naming the device or function) when it is not one.
bool FromJson(const nlohmann::json& json, Lab& lab, std::string& error);

} // namespace hardware::sim
