// The hardware behind the drivers, chosen by PROBIX_HARDWARE: "sim" (the lab of the machine folder
// in use, the default) or "linux" (this host). A program chooses once, as it starts, and hands the
// source to the drivers.
#pragma once

#include "hardware/hardware_source.h"

#include <memory>
#include <string>

namespace hardware {

// A new source for the machine folder in use; anything but "linux" is the lab (a refused value
// is said by SelectionProblem before a program starts).
std::shared_ptr<HardwareSource> ChooseSource();
// The lab a machine folder made on first use gets: "host" with this host's adapters, so that the
// lab's devices never sit beside them; else "default".
std::string FirstUseLab();
// Why PROBIX_HARDWARE is refused, or empty.
std::string SelectionProblem();

} // namespace hardware
