/*
 * Asks the kernel for a cable test and turns the netlink notice it answers with into one entry per
 * wire pair. RunCableTest makes the request and words its errors; ParseCableTestNotice walks the
 * nested attributes and merges what separate entries say of the same pair.
 */
#include "hardware/linux/diagnostics/cable_test.h"

#include "hardware/linux/kernel/netlink_attributes.h"

#include <linux/ethtool_netlink.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hardware::linuxhost {
namespace {

// Codes without a case here, such as those of newer kernels, become unknown and do not fail the
// parse.
CableState StateOf(std::uint8_t code) {
    switch (code) {
    case ETHTOOL_A_CABLE_RESULT_CODE_OK:
        return CableState::kOk;
    case ETHTOOL_A_CABLE_RESULT_CODE_OPEN:
        return CableState::kOpen;
    case ETHTOOL_A_CABLE_RESULT_CODE_SAME_SHORT:
        return CableState::kSamePairShort;
    case ETHTOOL_A_CABLE_RESULT_CODE_CROSS_SHORT:
        return CableState::kCrossPairShort;
    default:
        return CableState::kUnknown;
    }
}

constexpr std::uint8_t kPairs = 4;

} // namespace

const char* CableStateName(CableState state) {
    // Indexed by the enumerator's value, so the order must follow CableState: kOpen is 2 and gives
    // "open". A new state needs its name at the same place.
    constexpr const char* kNames[] = {"unknown", "OK", "open", "short", "cross-short"};
    return kNames[static_cast<int>(state)];
}

std::vector<CablePair> ParseCableTestNotice(std::span<const std::uint8_t> attributes) {
    std::vector<CablePair> pairs;
    // Finds the entry of a pair or adds it: 0 is A, 3 is D, and 4 or more gives null. The pointer
    // holds only until the next addition, which may move the vector's elements.
    const auto pairAt = [&](std::uint8_t pair) -> CablePair* {
        if (pair >= kPairs)
            return nullptr;
        const char letter = static_cast<char>('A' + pair);
        auto found = std::find_if(pairs.begin(), pairs.end(),
                                  [&](const CablePair& p) { return p.pair == letter; });
        if (found != pairs.end())
            return &*found;
        pairs.push_back({letter, CableState::kUnknown, std::nullopt});
        return &pairs.back();
    };
    ForEachNetlinkAttribute(attributes, [&](std::uint16_t type,
                                            std::span<const std::uint8_t> nest) {
        if (type != ETHTOOL_A_CABLE_TEST_NTF_NEST)
            return;
        ForEachNetlinkAttribute(nest, [&](std::uint16_t kind, std::span<const std::uint8_t> entry) {
            // Collected first and applied after the whole entry is read, so that the pair may come
            // before or after its code or length.
            std::optional<std::uint8_t> pair, code;
            std::optional<std::uint32_t> centimetres;
            ForEachNetlinkAttribute(
                entry, [&](std::uint16_t field, std::span<const std::uint8_t> value) {
                    // Attribute numbers have a meaning only within their kind of nest, so each
                    // check names the kind as well as the field.
                    if (kind == ETHTOOL_A_CABLE_NEST_RESULT &&
                        field == ETHTOOL_A_CABLE_RESULT_PAIR && !value.empty())
                        pair = value[0];
                    if (kind == ETHTOOL_A_CABLE_NEST_RESULT &&
                        field == ETHTOOL_A_CABLE_RESULT_CODE && !value.empty())
                        code = value[0];
                    if (kind == ETHTOOL_A_CABLE_NEST_FAULT_LENGTH &&
                        field == ETHTOOL_A_CABLE_FAULT_LENGTH_PAIR && !value.empty())
                        pair = value[0];
                    if (kind == ETHTOOL_A_CABLE_NEST_FAULT_LENGTH &&
                        field == ETHTOOL_A_CABLE_FAULT_LENGTH_CM && value.size() >= 4) {
                        // Copied because the bytes in the notice need not be aligned for a 32-bit
                        // read.
                        std::uint32_t cm = 0;
                        std::memcpy(&cm, value.data(), sizeof cm);
                        centimetres = cm;
                    }
                });
            // An entry without a pair, or with one out of range, is dropped. Otherwise a result
            // "open" for pair 1 and a length of 1250 for pair 1 end up in the same entry: B, open,
            // 1250 cm.
            CablePair* target = pair ? pairAt(*pair) : nullptr;
            if (!target)
                return;
            if (code)
                target->state = StateOf(*code);
            if (centimetres)
                target->faultCentimetres = centimetres;
        });
    });
    // Entries stand in the order the notice first named them; sorting by letter puts A first.
    std::sort(pairs.begin(), pairs.end(),
              [](const CablePair& a, const CablePair& b) { return a.pair < b.pair; });
    return pairs;
}

Outcome RunCableTest(KernelRequests& kernel, const std::string& interface,
                     std::vector<CablePair>& pairs) {
    std::vector<std::uint8_t> notice;
    // The common errors get a text that tells what to do or expect; others keep the system's
    // wording. The caller's pairs stay untouched on this path.
    if (const int error = kernel.CableTest(interface, notice)) {
        std::string said = std::strerror(error);
        if (error == EOPNOTSUPP)
            said = "its PHY offers no cable test";
        else if (error == EPERM || error == EACCES)
            said = "a cable test needs the CAP_NET_ADMIN right";
        else if (error == ETIMEDOUT)
            said = "the PHY did not finish the cable test";
        return Outcome::FromErrno(error, interface + ": " + said);
    }
    // Replaces whatever the caller's vector held, also when nothing usable was reported and the
    // run counts as failed.
    pairs = ParseCableTestNotice(notice);
    if (pairs.empty())
        return Outcome::Failed(ERROR_INVALID_DATA,
                               interface + ": the PHY reported the cable test without a result");
    return Outcome::Done();
}

} // namespace hardware::linuxhost
