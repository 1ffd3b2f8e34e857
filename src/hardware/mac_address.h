// A station address and its text form "00:1D:9A:44:20:01"; bytes as bare hex digits.
#pragma once

#include "protocol/driver_protocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace hardware {

using MacAddress = std::array<std::uint8_t, protocol::kMacLength>;

std::string FormatMac(const MacAddress& mac);
// Accepts "00:1D:9A:44:20:01", "00-1D-9A-44-20-01" and "001D9A442001".
std::optional<MacAddress> ParseMac(const std::string& text);

// Two upper-case hex digits a byte, nothing between: "001D9A442001".
std::string HexDigits(std::span<const std::uint8_t> bytes);

} // namespace hardware
