/*
 * Builds a link message in one byte vector and takes such messages apart again. The constructor
 * lays down the zeroed netlink and link headers, Add appends attributes behind them, and the
 * setters change the link header in place. The length in the netlink header follows every Add, so
 * Bytes can be sent at any point. Reading checks each length before it uses it, since the bytes
 * come from outside.
 */
#include "hardware/linux/kernel/route_message.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>

namespace hardware::linuxhost {
namespace {

// 16 bytes of netlink header and 16 of ifinfomsg: attributes start at byte 32.
constexpr size_t kHeaderSize = NLMSG_LENGTH(sizeof(ifinfomsg));

// The pointer is good only until the vector next grows, so it is fetched anew for each use.
nlmsghdr* Header(std::vector<std::uint8_t>& bytes) {
    return reinterpret_cast<nlmsghdr*>(bytes.data());
}

ifinfomsg* Link(std::vector<std::uint8_t>& bytes) {
    return static_cast<ifinfomsg*>(NLMSG_DATA(Header(bytes)));
}

} // namespace

RouteMessage::RouteMessage(std::uint16_t type, const std::string& interface)
    : m_bytes(kHeaderSize, 0) {
    Header(m_bytes)->nlmsg_type = type;
    Header(m_bytes)->nlmsg_len = static_cast<std::uint32_t>(m_bytes.size());
    Link(m_bytes)->ifi_family = AF_UNSPEC;
    // The kernel wants the name with its terminating zero; a request by index has none.
    if (!interface.empty())
        Add(IFLA_IFNAME,
            {reinterpret_cast<const std::uint8_t*>(interface.c_str()), interface.size() + 1});
}

void RouteMessage::Add(std::uint16_t attribute, std::span<const std::uint8_t> data) {
    const size_t at = NLMSG_ALIGN(m_bytes.size());
    rtattr header{};
    header.rta_type = attribute;
    // The attribute's length leaves out the padding, the space taken includes it: "eth0" with its
    // zero is 5 bytes, so rta_len is 9 and the message grows by 12, from 32 to 44.
    header.rta_len = static_cast<unsigned short>(RTA_LENGTH(data.size()));
    m_bytes.resize(at + RTA_SPACE(data.size()), 0);
    std::memcpy(m_bytes.data() + at, &header, sizeof header);
    std::memcpy(m_bytes.data() + at + RTA_LENGTH(0), data.data(), data.size());
    Header(m_bytes)->nlmsg_len = static_cast<std::uint32_t>(m_bytes.size());
}

void RouteMessage::AddU32(std::uint16_t attribute, std::uint32_t value) {
    Add(attribute, {reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
}

void RouteMessage::SetUp(bool up) {
    // The change mask names the one flag that is meant, so the interface's other flags stay as
    // they are.
    Link(m_bytes)->ifi_change = IFF_UP;
    Link(m_bytes)->ifi_flags = up ? IFF_UP : 0;
}

void RouteMessage::SetIndex(int index) {
    Link(m_bytes)->ifi_index = index;
}

bool ReadLinkHeader(std::span<const std::uint8_t> message, LinkHeaderFields& fields) {
    if (message.size() < kHeaderSize)
        return false;
    nlmsghdr header;
    ifinfomsg link;
    // Copied out rather than cast, as a span of bytes promises no alignment.
    std::memcpy(&header, message.data(), sizeof header);
    std::memcpy(&link, message.data() + NLMSG_HDRLEN, sizeof link);
    fields = {header.nlmsg_type, link.ifi_flags, link.ifi_change, link.ifi_index};
    // A message that claims more bytes than arrived is refused, though fields is filled by then.
    return header.nlmsg_len <= message.size();
}

void ForEachLinkAttribute(
    std::span<const std::uint8_t> message,
    const std::function<void(std::uint16_t type, std::span<const std::uint8_t> data)>& take) {
    LinkHeaderFields fields;
    if (!ReadLinkHeader(message, fields))
        return;
    nlmsghdr header;
    std::memcpy(&header, message.data(), sizeof header);
    size_t at = NLMSG_ALIGN(kHeaderSize);
    while (at + sizeof(rtattr) <= header.nlmsg_len) {
        rtattr attribute;
        std::memcpy(&attribute, message.data() + at, sizeof attribute);
        // A length below the attribute's own header would stall the walk (0 would never advance),
        // and one past the message's end would read beyond it.
        if (attribute.rta_len < sizeof(rtattr) || at + attribute.rta_len > header.nlmsg_len)
            return;
        take(attribute.rta_type,
             message.subspan(at + RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0)));
        at += RTA_ALIGN(attribute.rta_len);
    }
}

} // namespace hardware::linuxhost
