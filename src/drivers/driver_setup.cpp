#include "drivers/driver_setup.h"

#include "drivers/diag_driver.h"
#include "drivers/packet_driver.h"
#include "hardware/net_addr.h"
#include "hardware/selection/hardware_selection.h"
#include "hardware/source_device_installer.h"

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"
#include "platform/setup/device_installer.h"

namespace drivers {

namespace {

// The source every registered part was given; the start-up check asks it too.
std::shared_ptr<hardware::HardwareSource> g_source;

} // namespace

void RegisterWithPlatform(std::shared_ptr<hardware::HardwareSource> source) {
    g_source = source;
    platform::SetMachineFolderInstaller(hardware::InstallLab, hardware::FirstUseLab());
    platform::SetDeviceInstaller(std::make_shared<hardware::SourceDeviceInstaller>(source));
    hardware::SetNetAddrSource(source);
    platform::RegisterKernelDriver(protocol::kDiagServiceName,
                                   [source] { return std::make_shared<DiagDriver>(source); });
    platform::RegisterKernelDriver(protocol::kPacketServiceName,
                                   [source] { return std::make_shared<PacketDriver>(source); });
}

namespace {

// A hive that does not parse, named with its file and line as the tools name it.
std::string RegistryProblem() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        platform::OpenedKey key;
        const LONG status = RegOpenKeyExA(root, "SOFTWARE", 0, KEY_READ, key.Receive());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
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
    if (!g_source)
        return "no hardware source was given to the drivers";
    if (std::string problem = g_source->SyncMachineFolder(); !problem.empty())
        return problem;
    return g_source->Problem();
}

} // namespace drivers
