#include "hardware/linux/host_restart.h"

#include "hardware/linux/device_settings.h"
#include "hardware/linux/host_param_store.h"
#include "hardware/linux/host_params.h"
#include "hardware/linux/route_message.h"
#include "hardware/registry_reader.h"

#include "platform/last_error.h"

#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstring>

namespace hardware::linuxhost {
namespace {

bool Store(const DeviceSettings& device, const std::string& keyPath, UnappliedValues unapplied,
           std::string& error) {
    std::set<std::string> kept;
    if (device.wolWithheld)
        kept.insert("WakeOnLan");
    return StoreHostParams(keyPath, DescribeHostParams(device), kept, unapplied, error);
}

int SetUp(KernelRequests& kernel, const std::string& interface, bool up, std::string& refusal) {
    RouteMessage request(RTM_NEWLINK, interface);
    request.SetUp(up);
    return ChangeRoute(kernel, request.Bytes(), refusal);
}

// Ends a restart that changed nothing in the end: the key is set back to what the device holds.
DWORD Refused(KernelRequests& kernel, const std::string& interface, const std::string& keyPath,
              DWORD error, std::string why) {
    std::string unstored;
    if (!Store(ReadDeviceSettings(kernel, interface), keyPath, UnappliedValues::Replace, unstored))
        why += "; " + unstored;
    platform::SetErrorDetail(error, why);
    return error;
}

} // namespace

bool RefreshHostParams(KernelRequests& kernel, const std::string& interface,
                       const std::string& keyPath, std::string& error) {
    return Store(ReadDeviceSettings(kernel, interface), keyPath, UnappliedValues::Keep, error);
}

DWORD RestartWithDriverKey(KernelRequests& kernel, const std::string& interface,
                           const std::string& keyPath) {
    const DeviceSettings current = ReadDeviceSettings(kernel, interface);
    DeviceSettings wanted = current;
    for (const auto& param : DescribeHostParams(current)) {
        std::string why;
        if (!param.take(KeyText(keyPath, param.name), wanted, why))
            return Refused(kernel, interface, keyPath, ERROR_INVALID_PARAMETER,
                           interface + " was not changed: " + why);
    }
    std::string refusal;
    if (const int error = SetUp(kernel, interface, false, refusal); error != 0) {
        const bool denied = error == EPERM || error == EACCES;
        return Refused(kernel, interface, keyPath, platform::ErrorFromErrno(error),
                       denied ? "taking " + interface + " down and up needs the CAP_NET_ADMIN "
                                                        "right (run as root); nothing changed"
                              : "cannot take " + interface + " down: " + std::strerror(error));
    }
    std::string why;
    const int refused = ApplyDeviceSettings(kernel, interface, current, wanted, why);
    const int upError = SetUp(kernel, interface, true, refusal);
    if (refused != 0)
        return Refused(kernel, interface, keyPath, platform::ErrorFromErrno(refused), why);
    if (upError != 0)
        return Refused(kernel, interface, keyPath, platform::ErrorFromErrno(upError),
                       "cannot bring " + interface + " up again: " +
                           (refusal.empty() ? std::strerror(upError) : refusal));
    std::string unstored;
    if (!Store(ReadDeviceSettings(kernel, interface), keyPath, UnappliedValues::Replace, unstored)) {
        platform::SetErrorDetail(ERROR_WRITE_FAULT, unstored);
        return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

} // namespace hardware::linuxhost
