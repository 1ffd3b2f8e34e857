// The loopback test of an adapter whose driver has no loopback self-test but lets the kernel's
// loopback feature be switched: with the feature on, one frame sent through a packet socket must
// come back unchanged. The feature is put back as it was.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/outcome.h"

#include <string>

namespace hardware::linuxhost {

// Done with passed set when the test ran; failed when it could not run. Needs CAP_NET_ADMIN.
Outcome LoopbackByFeature(KernelRequests& kernel, const std::string& interface, bool& passed);

} // namespace hardware::linuxhost
