// HaltDrv: asks the service control manager to stop the protocol driver's service. It opens
// no window, prints nothing, ignores its arguments and always ends with 0.
#include "drivers/driver_setup.h"
#include "hardware/hardware_selection.h"
#include "platform/services/services.h"

int main() {
    // Registered so that a first run on a new machine folder installs it properly.
    drivers::RegisterWithPlatform(hardware::ChooseSource());
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "NetXfr", SERVICE_STOP);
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
