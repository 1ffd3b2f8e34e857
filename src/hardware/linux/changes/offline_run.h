// Work that takes an interface off the network for a while (an offline self-test, a cable
// test): one at a time per interface, with what an administrator configured kept. Up or down,
// addresses and routes are journaled first and are as before afterwards, also after a run that
// was killed half-way (the next start's repair puts them back).
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/outcome.h"

#include <functional>
#include <string>

namespace hardware::linuxhost {

// Runs work on the interface and puts it back as it was; the work's outcome, with what could not
// be put back added.
Outcome WhileOffTheNetwork(KernelRequests& kernel, const std::string& interface,
                           const std::function<Outcome()>& work);

} // namespace hardware::linuxhost
