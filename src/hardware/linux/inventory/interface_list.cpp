/*
 * Asks the kernel for its links over rtnetlink and turns the packed reply into a list sorted by
 * name. DumpRequest lays out the request, kernel.Route carries it and fills the reply, and
 * ListInterfaces walks that buffer message by message, taking index, type, link layer and name
 * from each link. A failed request gives no list at all, which differs from an empty one.
 */
#include "hardware/linux/inventory/interface_list.h"

#include "hardware/linux/kernel/route_message.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace hardware::linuxhost {
namespace {

// A link dump without counters: the kernel builds a smaller answer, and none is read here.
std::vector<std::uint8_t> DumpRequest() {
    // Sent as raw bytes, so the layout matters: 16 + 16 + 4 + 4 = 40 bytes with no padding, which
    // puts the attribute right behind the link header.
    struct {
        nlmsghdr header;
        ifinfomsg link;
        rtattr maskHeader;
        std::uint32_t mask;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.link.ifi_family = AF_UNSPEC;
    request.maskHeader.rta_type = IFLA_EXT_MASK;
    request.maskHeader.rta_len = RTA_LENGTH(sizeof request.mask);
    request.mask = RTEXT_FILTER_SKIP_STATS;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&request);
    return {bytes, bytes + sizeof request};
}

} // namespace

std::optional<std::vector<InterfaceIdentity>> ListInterfaces(KernelRequests& kernel) {
    std::vector<std::uint8_t> reply;
    std::string refusal;
    if (kernel.Route(DumpRequest(), reply, refusal) != 0)
        return std::nullopt;
    std::vector<InterfaceIdentity> interfaces;
    size_t at = 0;
    while (at + NLMSG_HDRLEN + sizeof(ifinfomsg) <= reply.size()) {
        nlmsghdr header;
        std::memcpy(&header, reply.data() + at, sizeof header);
        // A length shorter than its own header or past the end of the reply stops the walk; the
        // interfaces gathered so far are still returned.
        if (header.nlmsg_len < NLMSG_HDRLEN || at + header.nlmsg_len > reply.size())
            break;
        const std::span<const std::uint8_t> message(reply.data() + at, header.nlmsg_len);
        // Advanced before the type check, so that the continue below cannot read the same message
        // again.
        at += NLMSG_ALIGN(header.nlmsg_len);
        if (header.nlmsg_type != RTM_NEWLINK || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            continue;
        ifinfomsg link;
        std::memcpy(&link, message.data() + NLMSG_HDRLEN, sizeof link);
        InterfaceIdentity identity{link.ifi_index, {}, link.ifi_type, ParseLinkLayer(message)};
        ForEachLinkAttribute(message, [&](std::uint16_t type, std::span<const std::uint8_t> data) {
            if (type == IFLA_IFNAME)
                identity.name.assign(
                    reinterpret_cast<const char*>(data.data()),
                    strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
        });
        if (!identity.name.empty())
            interfaces.push_back(std::move(identity));
    }
    // Names compare byte by byte, so eth10 comes before eth2.
    std::sort(
        interfaces.begin(), interfaces.end(),
        [](const InterfaceIdentity& a, const InterfaceIdentity& b) { return a.name < b.name; });
    return interfaces;
}

} // namespace hardware::linuxhost
