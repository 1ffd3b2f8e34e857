/*
 * Builds the lookup tables once, in the constructor, and answers from them with pointers that live
 * as long as the lab, or null when nothing matches.
 */
#include "hardware/sim/indexed_lab.h"

#include <algorithm>

namespace hardware::sim {

IndexedLab::IndexedLab(Lab lab) : Lab(std::move(lab)) {
    for (size_t i = 0; i < pci.size(); ++i) {
        // emplace leaves a key that is already there alone, which keeps the first of two functions
        // in one slot; the device tables rely on the same.
        m_functionAt.emplace(SlotKey(pci[i].slot), &pci[i]);
        if (const std::uint32_t base = pci[i].IoBase())
            m_ioBases.emplace_back(base, i);
    }
    std::sort(m_ioBases.begin(), m_ioBases.end());
    for (const auto& device : devices) {
        if (device.pci)
            m_deviceOn.emplace(SlotKey(*device.pci), &device);
        m_device.emplace(device.info.instanceId, &device);
    }
}

const LabPciFunction* IndexedLab::FunctionAt(PciSlot slot) const {
    auto it = m_functionAt.find(SlotKey(slot));
    return it == m_functionAt.end() ? nullptr : it->second;
}

const LabPciFunction* IndexedLab::FunctionForPort(std::uint32_t port) const {
    // The ranges whose base lies at most one range's size below the port; of those that
    // overlap, the first in the file.
    const std::uint32_t lowest = port >= kIoRangeSize ? port - kIoRangeSize + 1 : 0;
    auto it =
        std::lower_bound(m_ioBases.begin(), m_ioBases.end(), std::make_pair(lowest, size_t{0}));
    const LabPciFunction* found = nullptr;
    // One past the last place in the file, so the first range met is taken; a later one replaces
    // it only if it stands earlier in the file, whatever its base.
    size_t foundAt = pci.size();
    for (; it != m_ioBases.end() && it->first <= port; ++it)
        if (it->second < foundAt) {
            foundAt = it->second;
            found = &pci[it->second];
        }
    return found;
}

const LabNetworkDevice* IndexedLab::DeviceOn(PciSlot slot) const {
    auto it = m_deviceOn.find(SlotKey(slot));
    return it == m_deviceOn.end() ? nullptr : it->second;
}

const LabNetworkDevice* IndexedLab::Device(const std::string& instanceId) const {
    auto it = m_device.find(instanceId);
    return it == m_device.end() ? nullptr : it->second;
}

} // namespace hardware::sim
