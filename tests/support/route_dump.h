// What a table of a host's kernel answers to an address or route dump: one global IPv6 address
// of the interface and one route through it, and a route of each other interface named.
#pragma once

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace testsupport {

inline int DumpAddressAndRoute(std::uint16_t type, int index, std::vector<std::uint8_t>& reply,
                               std::initializer_list<int> otherRoutes = {}) {
    const auto add = [&](std::uint16_t kind, const void* body, size_t size, std::uint16_t attribute,
                         std::uint32_t value) {
        std::vector<std::uint8_t> message(NLMSG_ALIGN(NLMSG_LENGTH(size)) + RTA_SPACE(4), 0);
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(message.size());
        header.nlmsg_type = kind;
        std::memcpy(message.data(), &header, sizeof header);
        std::memcpy(message.data() + NLMSG_HDRLEN, body, size);
        rtattr at{static_cast<unsigned short>(RTA_LENGTH(4)), attribute};
        std::memcpy(message.data() + NLMSG_ALIGN(NLMSG_LENGTH(size)), &at, sizeof at);
        std::memcpy(message.data() + NLMSG_ALIGN(NLMSG_LENGTH(size)) + RTA_LENGTH(0), &value, 4);
        reply.insert(reply.end(), message.begin(), message.end());
    };
    if (type == RTM_GETADDR) {
        ifaddrmsg address{AF_INET6, 64, 0, RT_SCOPE_UNIVERSE, static_cast<std::uint32_t>(index)};
        add(RTM_NEWADDR, &address, sizeof address, IFA_FLAGS, 0);
        return 0;
    }
    rtmsg route{};
    route.rtm_family = AF_INET6;
    route.rtm_protocol = RTPROT_STATIC;
    add(RTM_NEWROUTE, &route, sizeof route, RTA_OIF, static_cast<std::uint32_t>(index));
    for (int other : otherRoutes)
        add(RTM_NEWROUTE, &route, sizeof route, RTA_OIF, static_cast<std::uint32_t>(other));
    return 0;
}

} // namespace testsupport
