// The tools' numbers: decimal or 0x hex, negative ones too, and never past the 64-bit range.
#include "prefixctl/tool_output.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ToolNumbers, AcceptedAndRefusedForms) {
    struct Case {
        const char* text;
        // An empty optional marks a text that must be refused, which keeps refusal apart from the
        // number 0.
        std::optional<std::int64_t> number;
    };
    // Hex may fill all 64 bits, so sixteen F digits read as -1. Decimal stops at the signed
    // limits: both ends are accepted, and one below the lowest is refused instead of wrapping
    // round.
    const Case cases[] = {
        {"0", 0},
        {"0x5678", 0x5678},
        {"-16", -16},
        {"-0x10", -16},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"0xFFFFFFFFFFFFFFFF", -1},
        {"-9223372036854775809", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"+1", std::nullopt},
        {"--1", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefixctl::ParseNumber(c.text), c.number) << c.text;
}

} // namespace
