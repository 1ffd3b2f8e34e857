#include "drivers/driver_setup.h"

#include "drivers/diag_driver.h"
#include "drivers/packet_driver.h"
#include "hardware/hardware_selection.h"
#include "hardware/sim/default_lab.h"
#include "hardware/source_device_installer.h"

#include "platform/device_installer.h"
#include "platform/machine_folder.h"

namespace drivers {

void RegisterWithPlatform() {
    platform::SetMachineFolderInstaller(hardware::sim::InstallLab);
    platform::SetDeviceInstaller(std::make_shared<hardware::SourceDeviceInstaller>());
    platform::RegisterKernelDriver(kDiagServiceName, [] { return std::make_shared<DiagDriver>(); });
    platform::RegisterKernelDriver(kPacketServiceName,
                                   [] { return std::make_shared<PacketDriver>(); });
}

std::string HardwareProblem() {
    std::string error;
    if (!platform::EnsureMachineFolder(&error))
        return error;
    return hardware::CurrentSource()->Problem();
}

} // namespace drivers
