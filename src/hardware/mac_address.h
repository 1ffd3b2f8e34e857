// A station address and its text form "00:1D:9A:44:20:01".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace hardware {

using MacAddress = std::array<std::uint8_t, 6>;

std::string FormatMac(const MacAddress& mac);
// Accepts "00:1D:9A:44:20:01", "00-1D-9A-44-20-01" and "001D9A442001".
std::optional<MacAddress> ParseMac(const std::string& text);

} // namespace hardware
