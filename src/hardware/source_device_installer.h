// Device installation's view of the hardware source: the present network devices and their
// restart.
#pragma once

#include "hardware/hardware_source.h"

#include "platform/setup/device_installer.h"

#include <memory>
#include <mutex>

namespace hardware {

class SourceDeviceInstaller : public platform::DeviceInstaller {
public:
    explicit SourceDeviceInstaller(std::shared_ptr<HardwareSource> source)
        : m_source(std::move(source)) {}

    platform::PresentDeviceList PresentDevices() override;
    std::optional<bool> PresentDeviceHidden(const std::string& instanceId) override;
    DWORD AcceptInstallParams(const std::string& instanceId, DWORD scope) override;
    DWORD RestartDevice(const std::string& instanceId) override;

private:
    const std::shared_ptr<HardwareSource> m_source;
    std::mutex m_mutex;
    NetworkDeviceList m_listed;            // the source's list the one below was made from
    platform::PresentDeviceList m_present; // made again only when the source's list changed
};

} // namespace hardware
