// Device installation's view of the hardware source: the present network devices and their
// restart.
#pragma once

#include "platform/device_installer.h"

namespace hardware {

class SourceDeviceInstaller : public platform::DeviceInstaller {
public:
    std::vector<platform::PresentDevice> PresentDevices() override;
    std::optional<platform::PresentDevice> FindPresentDevice(const std::string& instanceId) override;
    DWORD AcceptInstallParams(const std::string& instanceId, DWORD scope) override;
    DWORD RestartDevice(const std::string& instanceId) override;
};

} // namespace hardware
