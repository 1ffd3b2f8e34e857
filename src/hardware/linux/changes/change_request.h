// What the privileged helper takes from its caller, checked before anything else: one interface
// name and property settings NAME=VALUE (or NAME alone: the value taken out of the key). Never a
// path, an option or a shell word; the names and values are checked again against the device's own
// properties when they are applied.
#pragma once

#include "hardware/linux/changes/host_restart.h"

#include <optional>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct ChangeRequest {
    std::string interface;
    AskedValues values;
};

// The kernel's own rule for a device name, and no option either.
bool IsInterfaceName(const std::string& name);

// The request in the arguments (the program's name left out), or nothing with why.
std::optional<ChangeRequest> ParseChangeRequest(const std::vector<std::string>& arguments,
                                                std::string& why);

} // namespace hardware::linuxhost
