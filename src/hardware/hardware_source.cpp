#include "hardware/hardware_source.h"

#include "platform/registry/reg_tree.h"

namespace hardware {

NetworkDeviceSet::NetworkDeviceSet(std::vector<NetworkDeviceInfo> devices)
    : m_devices(std::move(devices)) {
    // The first of two devices that share a name is the one found, as a walk would find it.
    for (size_t i = 0; i < m_devices.size(); ++i) {
        m_byInstanceId.emplace(platform::FoldedName(m_devices[i].instanceId), i);
        m_byNetCfg.emplace(platform::FoldedName(m_devices[i].netCfgInstanceId), i);
    }
}

const NetworkDeviceInfo* NetworkDeviceSet::Find(const std::string& instanceId) const {
    auto it = m_byInstanceId.find(platform::FoldedName(instanceId));
    return it == m_byInstanceId.end() ? nullptr : &m_devices[it->second];
}

const NetworkDeviceInfo* NetworkDeviceSet::FindByNetCfg(const std::string& netCfgInstanceId) const {
    auto it = m_byNetCfg.find(platform::FoldedName(netCfgInstanceId));
    return it == m_byNetCfg.end() ? nullptr : &m_devices[it->second];
}

} // namespace hardware
