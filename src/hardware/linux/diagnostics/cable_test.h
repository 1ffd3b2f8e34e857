// The cable test a PHY runs on its pairs: per pair, OK, open, a short within the pair or to
// another, and how far along the cable the fault lies.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/outcome.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hardware::linuxhost {

enum class CableState { kUnknown, kOk, kOpen, kSamePairShort, kCrossPairShort };

struct CablePair {
    char pair = 'A'; // A to D
    CableState state = CableState::kUnknown;
    std::optional<std::uint32_t> faultCentimetres;
};

// "OK", "open", "short", "cross-short", "unknown".
const char* CableStateName(CableState state);

// The pairs a completion notice reports (its attributes after the generic header), A first.
std::vector<CablePair> ParseCableTestNotice(std::span<const std::uint8_t> attributes);

// Runs the cable test of the interface's PHY and waits for it. Needs CAP_NET_ADMIN; the link
// goes down while the PHY measures.
Outcome RunCableTest(KernelRequests& kernel, const std::string& interface,
                     std::vector<CablePair>& pairs);

} // namespace hardware::linuxhost
