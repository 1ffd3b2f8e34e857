/*
 * Reads an interface's carrier and link settings and puts them into a short sentence.
 * ReadLinkFacts needs the link query to succeed, but treats the ethtool settings as an extra:
 * without them only the carrier is told. LinkFactsText leaves out each fact that is not known.
 */
#include "hardware/linux/diagnostics/link_check.h"

#include "hardware/linux/kernel/link_query.h"

#include <linux/ethtool.h>

#include <cstring>
#include <vector>

namespace hardware::linuxhost {
namespace {

// The link settings, asked first for the size of the driver's mode masks; false when the driver
// tells none.
bool ReadLinkSettings(KernelRequests& kernel, const std::string& interface,
                      ethtool_link_settings& asked) {
    // With a mask size of 0 the kernel does not give the settings but answers with the size it
    // wants, negated. An answer of 0 or more therefore counts as a failure.
    ethtool_link_settings sizing{};
    sizing.cmd = ETHTOOL_GLINKSETTINGS;
    if (kernel.Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&sizing), sizeof sizing}) != 0 ||
        sizing.link_mode_masks_nwords >= 0)
        return false;
    // Three masks follow the header: supported, advertised and the partner's. An answer of -4
    // means 4 words each, so 3 * 4 * 4 = 48 bytes.
    const int words = -sizing.link_mode_masks_nwords;
    std::vector<std::uint8_t> buffer(sizeof(ethtool_link_settings) +
                                     3 * static_cast<size_t>(words) * sizeof(std::uint32_t));
    asked = {};
    asked.cmd = ETHTOOL_GLINKSETTINGS;
    asked.link_mode_masks_nwords = static_cast<std::int8_t>(words);
    std::memcpy(buffer.data(), &asked, sizeof asked);
    if (kernel.Ethtool(interface, buffer) != 0)
        return false;
    std::memcpy(&asked, buffer.data(), sizeof asked);
    return true;
}

} // namespace

std::optional<LinkFacts> ReadLinkFacts(KernelRequests& kernel, const std::string& interface) {
    LinkQuery query(kernel);
    const auto state = query.Read(interface);
    if (!state)
        return std::nullopt;
    LinkFacts facts;
    facts.carrier = state->carrier.value_or(false);
    if (ethtool_link_settings settings{}; ReadLinkSettings(kernel, interface, settings)) {
        // Speed and duplex count only with a carrier, and 0 or SPEED_UNKNOWN leaves mbps empty.
        if (facts.carrier && settings.speed != 0 && settings.speed != std::uint32_t(SPEED_UNKNOWN))
            facts.mbps = settings.speed;
        if (facts.carrier && (settings.duplex == DUPLEX_FULL || settings.duplex == DUPLEX_HALF))
            facts.fullDuplex = settings.duplex == DUPLEX_FULL;
        // Taken without a carrier too, so the text may read "down, auto-negotiated".
        facts.autoneg = settings.autoneg == AUTONEG_ENABLE;
    }
    return facts;
}

std::string LinkFactsText(const LinkFacts& facts) {
    std::string text = facts.carrier ? "up" : "down";
    if (facts.mbps)
        text += ", " + std::to_string(*facts.mbps) + " Mb/s";
    // The duplex joins the speed with a space, or follows the carrier with a comma when no speed
    // is known: "up, full duplex".
    if (facts.fullDuplex)
        text += std::string(facts.mbps ? " " : ", ") + (*facts.fullDuplex ? "full" : "half") +
                " duplex";
    if (facts.autoneg)
        text += *facts.autoneg ? ", auto-negotiated" : ", forced";
    return text;
}

} // namespace hardware::linuxhost
