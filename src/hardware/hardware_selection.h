// The hardware source of the machine folder in use, chosen by PROBIX_HARDWARE: "sim" (the lab,
// the default) or "linux" (this host).
#pragma once

#include "hardware/hardware_source.h"

#include <memory>
#include <string>

namespace hardware {

std::shared_ptr<HardwareSource> CurrentSource();
// Why PROBIX_HARDWARE is refused, or empty.
std::string SelectionProblem();

} // namespace hardware
