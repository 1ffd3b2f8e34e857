// What every program of the system does first: registers the two drivers, device installation
// over the hardware source and the installation of new machine folders with the platform.
#pragma once

namespace drivers {

void RegisterWithPlatform();

} // namespace drivers
