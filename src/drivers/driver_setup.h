// What every program of the system does first: registers the two drivers, device installation
// over the hardware source and the installation of new machine folders with the platform.
#pragma once

#include <string>

namespace drivers {

void RegisterWithPlatform();

// What keeps a program from starting on this machine folder, or empty: a refused
// PROBIX_HARDWARE or PROBIX_TIME_SCALE, a folder that cannot be made or written, a hive or lab
// file that does not parse (named with its line). Programs say it before they start.
std::string StartupProblem();

} // namespace drivers
