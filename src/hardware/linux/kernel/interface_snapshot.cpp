/*
 * Dumps the kernel's addresses and routes over rtnetlink, keeps the messages that two filters
 * count as configured on one interface, and later sends them back as requests to add. The messages
 * stay raw bytes throughout; AsRequest rewrites their header and route flags only when they are
 * sent. The same filters decide what is saved and whether a message from elsewhere is accepted, so
 * a change to them affects both.
 */
#include "hardware/linux/kernel/interface_snapshot.h"

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace hardware::linuxhost {
namespace {

using Message = std::vector<std::uint8_t>;

// Succeeds only for one whole message: the length in the header must equal the bytes held, so
// trailing padding fails too. On false, body is left as the caller set it.
template <class Body> bool ReadBody(const Message& message, Body& body) {
    if (message.size() < NLMSG_LENGTH(sizeof(Body)))
        return false;
    nlmsghdr header;
    std::memcpy(&header, message.data(), sizeof header);
    if (header.nlmsg_len != message.size())
        return false;
    std::memcpy(&body, message.data() + NLMSG_HDRLEN, sizeof body);
    return true;
}

// Calls take with each attribute behind a message's body; false when one is malformed.
bool ForEachAttribute(const Message& message, size_t bodySize,
                      const std::function<void(std::uint16_t, const std::uint8_t*, size_t)>& take) {
    size_t at = NLMSG_HDRLEN + NLMSG_ALIGN(bodySize);
    while (at + sizeof(rtattr) <= message.size()) {
        rtattr attribute;
        std::memcpy(&attribute, message.data() + at, sizeof attribute);
        // A length below the header's own 4 bytes would make the payload size below wrap around,
        // and 0 would not move the loop on.
        if (attribute.rta_len < sizeof(rtattr) || at + attribute.rta_len > message.size())
            return false;
        take(attribute.rta_type, message.data() + at + RTA_LENGTH(0),
             attribute.rta_len - RTA_LENGTH(0));
        at += RTA_ALIGN(attribute.rta_len);
    }
    return true;
}

std::uint16_t TypeOf(const Message& message) {
    nlmsghdr header;
    std::memcpy(&header, message.data(), sizeof header);
    return header.nlmsg_type;
}

// An address the up does not make again by itself.
bool IsConfiguredAddress(const Message& message, int index) {
    ifaddrmsg address{};
    if (TypeOf(message) != RTM_NEWADDR || !ReadBody(message, address) ||
        static_cast<int>(address.ifa_index) != index)
        return false;
    // ifa_flags has only 8 bits; IFA_FLAGS, when present, carries the full 32 and takes its place.
    std::uint32_t flags = address.ifa_flags;
    const bool whole = ForEachAttribute(
        message, sizeof address, [&](std::uint16_t type, const std::uint8_t* data, size_t size) {
            if (type == IFA_FLAGS && size == sizeof flags)
                std::memcpy(&flags, data, sizeof flags);
        });
    if (!whole || (address.ifa_family != AF_INET && address.ifa_family != AF_INET6))
        return false;
    // IPv4 addresses are kept without a look at scope or flags. One that outlived the down is
    // answered with EEXIST at the restore, which counts as given back.
    return address.ifa_family == AF_INET ||
           (address.ifa_scope != RT_SCOPE_LINK && !(flags & IFA_F_TEMPORARY));
}

// A route through the interface (its own or one of its next hops) that the kernel does not make.
bool IsConfiguredRoute(const Message& message, int index) {
    rtmsg route{};
    if (TypeOf(message) != RTM_NEWROUTE || !ReadBody(message, route))
        return false;
    if ((route.rtm_family != AF_INET && route.rtm_family != AF_INET6) ||
        route.rtm_protocol == RTPROT_KERNEL || (route.rtm_flags & RTM_F_CLONED))
        return false;
    // A single-hop route names its interface in RTA_OIF, a multipath one in each hop of
    // RTA_MULTIPATH, so one match in either is enough.
    bool through = false;
    const bool whole = ForEachAttribute(
        message, sizeof route, [&](std::uint16_t type, const std::uint8_t* data, size_t size) {
            std::uint32_t oif = 0;
            if (type == RTA_OIF && size == sizeof oif) {
                std::memcpy(&oif, data, sizeof oif);
                through = through || static_cast<int>(oif) == index;
            }
            for (size_t at = 0; type == RTA_MULTIPATH && at + sizeof(rtnexthop) <= size;) {
                rtnexthop hop;
                std::memcpy(&hop, data + at, sizeof hop);
                // rtnh_len covers the hop and its nested attributes, for example 8 + 8 = 16 bytes
                // with an IPv4 gateway. With a length of 0 the walk would not advance.
                if (hop.rtnh_len < sizeof hop)
                    break;
                through = through || hop.rtnh_ifindex == index;
                at += RTNH_ALIGN(hop.rtnh_len);
            }
        });
    return whole && through;
}

// The messages of a dump, one by one.
std::vector<Message> Split(const std::vector<std::uint8_t>& dump) {
    std::vector<Message> messages;
    size_t at = 0;
    while (at + sizeof(nlmsghdr) <= dump.size()) {
        nlmsghdr header;
        std::memcpy(&header, dump.data() + at, sizeof header);
        if (header.nlmsg_len < sizeof header || at + header.nlmsg_len > dump.size())
            break;
        messages.emplace_back(dump.begin() + static_cast<long>(at),
                              dump.begin() + static_cast<long>(at + header.nlmsg_len));
        // The step is aligned while the stored copy is not: a 62-byte message is held as 62 bytes,
        // as ReadBody requires, and the next one starts at 64.
        at += NLMSG_ALIGN(header.nlmsg_len);
    }
    return messages;
}

// The zeroed Body leaves the family unspecified, so the kernel answers for all interfaces and the
// filters narrow it down afterwards. Body must be the structure that belongs to type: ifaddrmsg
// for RTM_GETADDR, rtmsg for RTM_GETROUTE.
template <class Body>
int Dump(KernelRequests& kernel, std::uint16_t type, std::vector<Message>& messages) {
    std::vector<std::uint8_t> request(NLMSG_LENGTH(sizeof(Body)), 0);
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(request.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    std::memcpy(request.data(), &header, sizeof header);
    std::vector<std::uint8_t> reply;
    std::string refusal;
    if (const int error = kernel.Route(request, reply, refusal))
        return error;
    messages = Split(reply);
    return 0;
}

// A higher scope value means a nearer destination: link is 253, universe 0. Sorting downwards by
// it puts a link-scope route before a universe one, and the stable sort keeps the dump's order
// among equals.
std::uint8_t RouteScope(const Message& message) {
    rtmsg route{};
    ReadBody(message, route);
    return route.rtm_scope;
}

// A message as a request to add what it describes. A route's next hops lose the state flags the
// kernel refuses in a request (dead, link down, offloaded).
Message AsRequest(Message message, std::uint16_t type) {
    nlmsghdr header;
    std::memcpy(&header, message.data(), sizeof header);
    header.nlmsg_type = type;
    // Create and exclusive together make the kernel answer EEXIST for an entry that is there,
    // rather than change it.
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL;
    header.nlmsg_seq = header.nlmsg_pid = 0;
    std::memcpy(message.data(), &header, sizeof header);
    if (type != RTM_NEWROUTE)
        return message;
    constexpr unsigned kKept = RTNH_F_ONLINK | RTNH_F_PERVASIVE;
    rtmsg route{};
    ReadBody(message, route);
    // A single-hop route carries its hop's state in rtm_flags, so the same mask applies here as to
    // the hops below.
    route.rtm_flags &= kKept;
    std::memcpy(message.data() + NLMSG_HDRLEN, &route, sizeof route);
    size_t at = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof route);
    while (at + sizeof(rtattr) <= message.size()) {
        rtattr attribute;
        std::memcpy(&attribute, message.data() + at, sizeof attribute);
        if (attribute.rta_len < sizeof(rtattr) || at + attribute.rta_len > message.size())
            break;
        for (size_t hopAt = at + RTA_LENGTH(0);
             attribute.rta_type == RTA_MULTIPATH &&
             hopAt + sizeof(rtnexthop) <= at + attribute.rta_len;) {
            rtnexthop hop;
            std::memcpy(&hop, message.data() + hopAt, sizeof hop);
            if (hop.rtnh_len < sizeof hop)
                break;
            hop.rtnh_flags &= kKept;
            std::memcpy(message.data() + hopAt, &hop, sizeof hop);
            hopAt += RTNH_ALIGN(hop.rtnh_len);
        }
        at += RTA_ALIGN(attribute.rta_len);
    }
    return message;
}

} // namespace

int ReadInterfaceSnapshot(KernelRequests& kernel, int index, InterfaceSnapshot& snapshot) {
    // Reset before the dumps and filled only after both succeeded, so a failure leaves empty lists
    // and not half a snapshot.
    snapshot = InterfaceSnapshot{index, {}, {}};
    std::vector<Message> addresses, routes;
    if (const int error = Dump<ifaddrmsg>(kernel, RTM_GETADDR, addresses))
        return error;
    if (const int error = Dump<rtmsg>(kernel, RTM_GETROUTE, routes))
        return error;
    for (auto& message : addresses)
        if (IsConfiguredAddress(message, index))
            snapshot.addresses.push_back(std::move(message));
    for (auto& message : routes)
        if (IsConfiguredRoute(message, index))
            snapshot.routes.push_back(std::move(message));
    // The link's own routes first: a route through a gateway needs the way to it.
    std::stable_sort(
        snapshot.routes.begin(), snapshot.routes.end(),
        [](const Message& a, const Message& b) { return RouteScope(a) > RouteScope(b); });
    return 0;
}

Outcome RestoreInterfaceSnapshot(KernelRequests& kernel, const InterfaceSnapshot& snapshot) {
    Outcome failures;
    const auto give = [&](const Message& message, std::uint16_t type, const char* what) {
        const Outcome given = ChangeRoute(kernel, AsRequest(message, type));
        if (given.Errno() != EEXIST)
            failures.Add(
                given.Said(std::string(what) + " could not be given back: " + given.Text()));
    };
    // Addresses go first, because the kernel refuses a route whose preferred source address is not
    // there yet. A refused message does not stop the ones after it.
    for (const auto& message : snapshot.addresses)
        give(message, RTM_NEWADDR, "an address");
    for (const auto& message : snapshot.routes)
        give(message, RTM_NEWROUTE, "a route");
    return failures;
}

// The size test must come first: both filters read the message header before they check a length.
bool IsSnapshotMessage(const std::vector<std::uint8_t>& message, int index) {
    return message.size() >= sizeof(nlmsghdr) &&
           (IsConfiguredAddress(message, index) || IsConfiguredRoute(message, index));
}

} // namespace hardware::linuxhost
