// A lab as one reading of its file gave it, with its parts found without a walk: a start asks for
// each of 256 PCI slots, and every device request names its device.
#pragma once

#include "hardware/sim/lab_model.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hardware::sim {

class IndexedLab : public Lab {
public:
    explicit IndexedLab(Lab lab);
    // The index points into the lab's own lists.
    IndexedLab(const IndexedLab&) = delete;
    IndexedLab& operator=(const IndexedLab&) = delete;

    // Where two parts share a slot, a port or an instance id, the first in the file is found.
    const LabPciFunction* FunctionAt(PciSlot slot) const;
    // The function whose I/O range holds the port.
    const LabPciFunction* FunctionForPort(std::uint32_t port) const;
    const LabNetworkDevice* DeviceOn(PciSlot slot) const;
    const LabNetworkDevice* Device(const std::string& instanceId) const;

private:
    static std::uint64_t SlotKey(PciSlot slot) {
        return (static_cast<std::uint64_t>(slot.bus) << 32) | slot.device;
    }

    std::unordered_map<std::uint64_t, const LabPciFunction*> m_functionAt;
    std::unordered_map<std::uint64_t, const LabNetworkDevice*> m_deviceOn;
    std::unordered_map<std::string, const LabNetworkDevice*> m_device; // by instance id
    // The functions with an I/O range by its base, then by their place in the file.
    std::vector<std::pair<std::uint32_t, size_t>> m_ioBases;
};

} // namespace hardware::sim
