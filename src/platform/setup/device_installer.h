// What the hardware layer tells device installation: the present network devices and how a
// property change restarts one. The platform asks; it knows nothing of the hardware itself.
#pragma once

#include "platform/win_types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PresentDevice {
    std::string instanceId;
    std::string className;   // "Net"
    std::string description; // SPDRP_DEVICEDESC; empty when it has none
    std::string driverKey;   // below Control\Class\{class guid}, as "0000"
    bool hidden = false;     // not shown in the device manager
};

// The present devices as the installer last listed them: callers share one list, which stays as
// it is while they hold it.
using PresentDeviceList = std::shared_ptr<const std::vector<PresentDevice>>;

class DeviceInstaller {
public:
    virtual ~DeviceInstaller() = default;
    virtual PresentDeviceList PresentDevices() = 0;
    // Whether the present device of that instance id is hidden, without a list of them all;
    // nothing when no such device is present.
    virtual std::optional<bool> PresentDeviceHidden(const std::string& instanceId) = 0;
    // Installing property-change parameters on a device, for a scope (1 global, 2 config-specific).
    virtual DWORD AcceptInstallParams(const std::string& instanceId, DWORD scope) = 0;
    // Stops and starts the device; its driver takes up the values now in its driver key.
    virtual DWORD RestartDevice(const std::string& instanceId) = 0;
};

void SetDeviceInstaller(std::shared_ptr<DeviceInstaller> installer);
std::shared_ptr<DeviceInstaller> CurrentDeviceInstaller();

// The class GUID of the network class, as text with braces.
constexpr const char* kNetClassGuidText = "{4d36e972-e325-11ce-bfc1-08002be10318}";
// The key below HKLM that holds a key per device class, named by its GUID.
constexpr const char* kClassKeyRoot = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

} // namespace platform
