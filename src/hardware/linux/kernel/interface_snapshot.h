// What taking an interface down destroys and an administrator configured: its IPv6 addresses
// (IPv4 ones stay) and every route through it, in every table. Read before a down as the kernel's
// own messages and given back to it after the up, so that they come back as they were.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct InterfaceSnapshot {
    int index = 0;
    // RTM_NEWADDR and RTM_NEWROUTE messages as the kernel dumped them, in the order they are
    // given back (addresses first; routes on the link before those through a gateway).
    std::vector<std::vector<std::uint8_t>> addresses, routes;
};

// The addresses and routes of the interface with that index; those the kernel makes again by
// itself at the up (its own routes, IPv6 link-local and temporary addresses) are left out.
// 0, or the errno of the failed dump.
int ReadInterfaceSnapshot(KernelRequests& kernel, int index, InterfaceSnapshot& snapshot);

// Adds every address and route again; one that is there already is taken as given back. Fails
// naming what could not be given back.
Outcome RestoreInterfaceSnapshot(KernelRequests& kernel, const InterfaceSnapshot& snapshot);

// Whether a message read from a file is one RestoreInterfaceSnapshot may send for that interface:
// a whole address or route message of the interface and no other.
bool IsSnapshotMessage(const std::vector<std::uint8_t>& message, int index);

} // namespace hardware::linuxhost
