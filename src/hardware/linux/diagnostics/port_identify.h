// Blinks the port's LED so that a person in front of the machine finds the socket.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/outcome.h"

#include <string>

namespace hardware::linuxhost {

// The longest blink asked in one go; a longer wish is cut to it.
constexpr unsigned kMostIdentifySeconds = 600;

// Blinks for that many seconds (1 to kMostIdentifySeconds) and returns when done, or earlier when
// a signal interrupts it (the kernel ends the blink then). Needs CAP_NET_ADMIN.
Outcome IdentifyPort(KernelRequests& kernel, const std::string& interface, unsigned seconds);

} // namespace hardware::linuxhost
