#include "hardware/hardware_source.h"

namespace hardware {

NetworkDeviceSet::NetworkDeviceSet(std::vector<NetworkDeviceInfo> devices)
    : m_devices(std::move(devices)) {
    // The first of two devices that share a name is the one found, as a walk would find it.
    for (size_t i = 0; i < m_devices.size(); ++i) {
        m_byInstanceId.emplace(m_devices[i].instanceId, i);
        m_byNetCfg.emplace(m_devices[i].netCfgInstanceId, i);
    }
}

const NetworkDeviceInfo* NetworkDeviceSet::Find(std::string_view instanceId) const {
    auto it = m_byInstanceId.find(instanceId);
    return it == m_byInstanceId.end() ? nullptr : &m_devices[it->second];
}

const NetworkDeviceInfo* NetworkDeviceSet::FindByNetCfg(std::string_view netCfgInstanceId) const {
    auto it = m_byNetCfg.find(netCfgInstanceId);
    return it == m_byNetCfg.end() ? nullptr : &m_devices[it->second];
}

} // namespace hardware
