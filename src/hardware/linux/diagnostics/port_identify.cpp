/*
 * Asks the driver to blink the port's LED with one ethtool request, which holds the caller until
 * the blink ends. The seconds are forced into 1 to kMostIdentifySeconds: 0 becomes 1 and 5000
 * becomes 600.
 */
#include "hardware/linux/diagnostics/port_identify.h"

#include <linux/ethtool.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hardware::linuxhost {

Outcome IdentifyPort(KernelRequests& kernel, const std::string& interface, unsigned seconds) {
    ethtool_value blink{};
    blink.cmd = ETHTOOL_PHYS_ID;
    // 0 would blink until a signal: a lost caller would leave the LED blinking.
    blink.data = std::clamp(seconds, 1u, kMostIdentifySeconds);
    const int error =
        kernel.Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&blink), sizeof blink});
    // EINTR means that a signal cut the blink short, which is a normal way to end it.
    if (error == 0 || error == EINTR)
        return Outcome::Done();
    std::string said = std::strerror(error);
    if (error == EOPNOTSUPP)
        said = "its driver cannot blink the port's LED";
    else if (error == EPERM || error == EACCES)
        said = "blinking the port's LED needs the CAP_NET_ADMIN right";
    return Outcome::FromErrno(error, interface + ": " + said);
}

} // namespace hardware::linuxhost
