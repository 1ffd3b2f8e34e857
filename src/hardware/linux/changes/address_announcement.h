// Tells the neighbours of an interface that took a new station address while running: a
// gratuitous ARP for each of its IPv4 addresses, as the kernel itself sends with arp_notify and
// as a down and up makes happen. Without it the peers go on sending to the old address until
// their neighbour entries go stale.
#pragma once

#include "hardware/mac_address.h"

#include <string>

namespace hardware::linuxhost {

// Best effort: without the right to send raw frames, or without IPv4 addresses, nothing is sent.
void AnnounceStationAddress(const std::string& interface, const MacAddress& mac);

} // namespace hardware::linuxhost
