#include "drivers/driver_setup.h"

#include "drivers/diag_driver.h"
#include "drivers/packet_driver.h"
#include "hardware/hardware_selection.h"
#include "hardware/sim/default_lab.h"
#include "hardware/source_device_installer.h"

#include "platform/clock.h"
#include "platform/device_installer.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry.h"

namespace drivers {

void RegisterWithPlatform() {
    platform::SetMachineFolderInstaller(hardware::sim::InstallLab);
    platform::SetDeviceInstaller(std::make_shared<hardware::SourceDeviceInstaller>());
    platform::RegisterKernelDriver(kDiagServiceName, [] { return std::make_shared<DiagDriver>(); });
    platform::RegisterKernelDriver(kPacketServiceName,
                                   [] { return std::make_shared<PacketDriver>(); });
}

namespace {

// A hive that does not parse, named with its file and line as the tools name it.
std::string RegistryProblem() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        const LONG status = RegOpenKeyExA(root, "SOFTWARE", 0, KEY_READ, &key);
        if (status == ERROR_SUCCESS)
            RegCloseKey(key);
        else if (status != ERROR_FILE_NOT_FOUND)
            return platform::NumberedErrorText(static_cast<DWORD>(status),
                                               platform::DescribeError(static_cast<DWORD>(status)));
    }
    return {};
}

} // namespace

std::string StartupProblem() {
    for (auto check : {hardware::SelectionProblem, platform::TimeScaleProblem})
        if (std::string problem = check(); !problem.empty())
            return problem;
    std::string error;
    if (!platform::EnsureMachineFolder(&error))
        return error;
    for (auto check : {platform::UnwritableProblem, RegistryProblem})
        if (std::string problem = check(); !problem.empty())
            return problem;
    // Devices that came or went since the last start are in the inventory from now on.
    if (std::string problem = hardware::CurrentSource()->SyncMachineFolder(); !problem.empty())
        return problem;
    return hardware::CurrentSource()->Problem();
}

} // namespace drivers
