/*
 * Presents the hardware source's network devices as the platform's device installer sees them,
 * converting the list and caching the result, and passes install parameters and restarts straight
 * to the source.
 */
#include "hardware/source_device_installer.h"

namespace hardware {

namespace {

platform::PresentDevice PresentDeviceOf(const NetworkDeviceInfo& info) {
    return platform::PresentDevice{info.instanceId, "Net", info.description, info.driverKey,
                                   info.hidden};
}

} // namespace

platform::PresentDeviceList SourceDeviceInstaller::PresentDevices() {
    NetworkDeviceList list = m_source->NetworkDevices();
    std::lock_guard lock(m_mutex);
    // Compares the list objects, not their contents, and so relies on the source returning the
    // same one while nothing changed.
    if (list != m_listed || !m_present) {
        // Builds a new vector instead of refilling the old, so lists already handed out stay
        // unchanged.
        auto devices = std::make_shared<std::vector<platform::PresentDevice>>();
        devices->reserve(list->size());
        for (const auto& info : *list)
            devices->push_back(PresentDeviceOf(info));
        m_present = std::move(devices);
        m_listed = std::move(list);
    }
    return m_present;
}

std::optional<bool> SourceDeviceInstaller::PresentDeviceHidden(const std::string& instanceId) {
    const NetworkDeviceList list = m_source->NetworkDevices();
    if (const NetworkDeviceInfo* info = list->Find(instanceId))
        return info->hidden;
    // No value means the device is not present, which differs from present and not hidden.
    return std::nullopt;
}

DWORD SourceDeviceInstaller::AcceptInstallParams(const std::string& instanceId, DWORD scope) {
    return m_source->AcceptInstallParams(instanceId, scope);
}

DWORD SourceDeviceInstaller::RestartDevice(const std::string& instanceId) {
    return m_source->RestartDevice(instanceId);
}

} // namespace hardware
