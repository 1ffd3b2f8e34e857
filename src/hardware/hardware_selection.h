// The hardware source of the machine folder in use, chosen by PROBIX_HARDWARE: "sim" (the lab,
// the default) or "linux" (this host).
#pragma once

#include "hardware/hardware_source.h"

#include <memory>

namespace hardware {

std::shared_ptr<HardwareSource> CurrentSource();

} // namespace hardware
