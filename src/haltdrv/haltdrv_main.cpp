// HaltDrv: asks the service control manager to stop the protocol driver's service. It opens
// no window, prints nothing, ignores its arguments and always ends with 0; --help and --version
// answer and do nothing else.
#include "drivers/driver_setup.h"
#include "hardware/selection/hardware_selection.h"
#include "platform/program_version.h"
#include "platform/services/services.h"
#include "protocol/driver_protocol.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    argc = hardware::TakeHardwareOption(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("HaltDrv %s\n", platform::kProgramVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("Usage: HaltDrv [--host | --lab]\nStops the Probix4420 protocol driver's service "
                  "of the machine "
                  "folder (PROBIX_PREFIX). Prints nothing and ends with 0.");
        return 0;
    }
    // Registered so that a first run on a new machine folder installs it properly.
    drivers::RegisterWithPlatform(hardware::ChooseSource());
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, protocol::kPacketServiceName, SERVICE_STOP);
    if (!service) {
        if (manager)
            CloseServiceHandle(manager);
        return 0;
    }
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return 0;
}
