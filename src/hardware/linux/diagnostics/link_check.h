// The link as the Link test reads it: carrier, negotiated speed and duplex, auto-negotiation.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hardware::linuxhost {

struct LinkFacts {
    bool carrier = false;
    std::optional<std::uint32_t> mbps;
    std::optional<bool> fullDuplex;
    std::optional<bool> autoneg;
};

// Nothing when the interface is not there.
std::optional<LinkFacts> ReadLinkFacts(KernelRequests& kernel, const std::string& interface);

// "up, 1000 Mb/s full duplex, auto-negotiated", "down".
std::string LinkFactsText(const LinkFacts& facts);

} // namespace hardware::linuxhost
