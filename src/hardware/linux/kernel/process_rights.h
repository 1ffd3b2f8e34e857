// Whether this process holds the right to change interfaces (CAP_NET_ADMIN), asked before work
// that the kernel would refuse anyway is begun or handed to a privileged helper.
#pragma once

namespace hardware::linuxhost {

bool MayChangeInterfaces();

} // namespace hardware::linuxhost
