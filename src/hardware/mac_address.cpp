/*
 * Converts station addresses and bytes to hexadecimal text, and such text back to an address,
 * refusing malformed input with an empty optional.
 */
#include "hardware/mac_address.h"

#include <cctype>
#include <cstdio>

namespace hardware {

std::string FormatMac(const MacAddress& mac) {
    // Six pairs and five colons make 17 characters, plus the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string HexDigits(std::span<const std::uint8_t> bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        // The high half comes first: 0x1D gives digit 1, then digit 13, "D".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::optional<MacAddress> ParseMac(const std::string& text) {
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        // A separator is taken only after whole pairs, so "0:01" and a leading colon are refused.
        const char c = text[i];
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
        else if ((c != ':' && c != '-') || digits.size() % 2 != 0 || digits.empty())
            return std::nullopt;
    }
    if (digits.size() != 12)
        return std::nullopt;
    MacAddress mac{};
    for (size_t i = 0; i < mac.size(); ++i)
        mac[i] = static_cast<std::uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    return mac;
}

} // namespace hardware
