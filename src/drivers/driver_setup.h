// What every program of the system does first: registers the two drivers, device installation
// over the hardware source and the installation of new machine folders with the platform.
#pragma once

#include <string>

namespace drivers {

void RegisterWithPlatform();

// What keeps the machine folder's hardware from working as configured (a lab file that does
// not parse, named with its line and column), or empty. Programs say it before they start.
std::string HardwareProblem();

} // namespace drivers
