/*
 * Turns text into a 64-bit number, taking the minus sign and the 0x prefix off by hand and leaving
 * the digits to strtoull.
 */
#include "prefixctl/tool_output.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace prefixctl {

std::optional<std::int64_t> ParseNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    const bool negative = text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    // A leading zero does not mean octal: "010" is ten.
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    }
    // strtoull would accept a sign of its own, so "--5" and "0x-5" are refused here.
    if (digits.empty() || digits[0] == '+' || digits[0] == '-')
        return std::nullopt;
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(digits.c_str(), &end, base);
    if (errno != 0 || !end || *end != '\0')
        return std::nullopt;
    // 0xFFFFFFFFFFFFFFFF comes out as -1.
    if (!negative)
        return static_cast<std::int64_t>(value); // above the signed range: its bit pattern
    constexpr unsigned long long kLowestMagnitude = 1ull << 63;
    if (value > kLowestMagnitude)
        return std::nullopt;
    // The lowest number has no positive counterpart to negate.
    return value == kLowestMagnitude ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(value);
}

} // namespace prefixctl
