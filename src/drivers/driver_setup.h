// What every program of the system does first: gives the hardware source it chose to the two
// drivers, to device installation and to the address look-up, and registers the installation of
// new machine folders with the platform.
#pragma once

#include "hardware/hardware_source.h"

#include <memory>
#include <string>

namespace drivers {

void RegisterWithPlatform(std::shared_ptr<hardware::HardwareSource> source);

// What keeps a program from starting on this machine folder, or empty: a refused
// PROBIX_HARDWARE or PROBIX_TIME_SCALE, a folder that cannot be made or written, a hive or lab
// file that does not parse (named with its line). Programs say it before they start.
std::string StartupProblem();

} // namespace drivers
