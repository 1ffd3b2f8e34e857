#include "hardware/source_device_installer.h"

#include "hardware/hardware_selection.h"

namespace hardware {

std::vector<platform::PresentDevice> SourceDeviceInstaller::PresentDevices() {
    std::vector<platform::PresentDevice> devices;
    for (const auto& info : CurrentSource()->NetworkDevices())
        devices.push_back(platform::PresentDevice{info.instanceId, "Net", info.description,
                                                  info.driverKey, info.hidden});
    return devices;
}

DWORD SourceDeviceInstaller::AcceptInstallParams(const std::string& instanceId, DWORD scope) {
    return CurrentSource()->AcceptInstallParams(instanceId, scope);
}

DWORD SourceDeviceInstaller::RestartDevice(const std::string& instanceId) {
    return CurrentSource()->RestartDevice(instanceId);
}

} // namespace hardware
