/*
 * Asks the kernel for the present state of a network interface through two sockets that the object
 * keeps open: a route netlink socket for address, carrier and counters, and a datagram socket for
 * the ioctl queries of speed, IPv4 address and hardware address. The public queries hold one mutex
 * throughout, since they share the sockets, the netlink sequence number and the kept mask sizes. A
 * name's length is checked before it is used, and a query that fails gives nothing rather than a
 * partial state.
 */
#include "hardware/linux/link_query.h"

#include <arpa/inet.h>
#include <linux/ethtool.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace hardware::linuxhost {
namespace {

constexpr size_t kReplySize = 16384;

// IFNAMSIZ counts the closing zero, so with its 16 bytes a name may have 15 characters at most.
// RequestFor copies without a bound of its own and relies on this check.
bool NameFits(const std::string& interface) {
    return !interface.empty() && interface.size() < IFNAMSIZ;
}

ifreq RequestFor(const std::string& interface) {
    ifreq request{};
    std::memcpy(request.ifr_name, interface.data(), interface.size());
    return request;
}

void TakeAttribute(const rtattr* attribute, LinkState& state) {
    const void* data = RTA_DATA(attribute);
    const size_t size = RTA_PAYLOAD(attribute);
    switch (attribute->rta_type) {
    case IFLA_ADDRESS:
        // An address of another length, such as InfiniBand's 20 bytes, leaves the state's address
        // as it was.
        if (size == 6) {
            MacAddress mac;
            std::memcpy(mac.data(), data, mac.size());
            state.mac = mac;
        }
        break;
    case IFLA_CARRIER:
        if (size >= 1)
            state.carrier = *static_cast<const std::uint8_t*>(data) != 0;
        break;
    case IFLA_STATS64: {
        rtnl_link_stats64 stats{};
        // Kernels differ in how long this structure is: a shorter one leaves the last counters at
        // zero, a longer one is cut to the size known here.
        std::memcpy(&stats, data, std::min(size, sizeof stats));
        state.txPackets = stats.tx_packets;
        state.rxPackets = stats.rx_packets;
        state.txErrors = stats.tx_errors;
        state.rxErrors = stats.rx_errors;
        state.hasCounters = true;
        break;
    }
    default:
        break;
    }
}

} // namespace

// Either socket may fail to open and is then negative; the queries test the one they need, so the
// other kind still works.
LinkQuery::LinkQuery()
    : m_netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)),
      m_ioctl(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

LinkQuery::~LinkQuery() {
    if (m_netlink >= 0)
        ::close(m_netlink);
    if (m_ioctl >= 0)
        ::close(m_ioctl);
}

// The caller holds the mutex and has checked the name: the sequence number and the socket's
// replies belong to one request at a time.
bool LinkQuery::Request(const std::string& interface, LinkState& state) {
    const unsigned index = ::if_nametoindex(interface.c_str());
    if (index == 0 || m_netlink < 0)
        return false;
    struct {
        nlmsghdr header;
        ifinfomsg link;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = ++m_sequence;
    request.link.ifi_family = AF_UNSPEC;
    request.link.ifi_index = static_cast<int>(index);
    if (::send(m_netlink, &request, request.header.nlmsg_len, 0) < 0)
        return false;
    alignas(nlmsghdr) std::array<char, kReplySize> reply;
    // A reply to an earlier request that timed out is passed over by its sequence number.
    while (true) {
        const ssize_t got = ::recv(m_netlink, reply.data(), reply.size(), 0);
        if (got <= 0)
            return false;
        auto length = static_cast<unsigned>(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(reply.data()); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != m_sequence)
                continue;
            if (header->nlmsg_type != RTM_NEWLINK)
                return false; // NLMSG_ERROR: the interface went meanwhile
            auto* link = static_cast<ifinfomsg*>(NLMSG_DATA(header));
            unsigned remaining = IFLA_PAYLOAD(header);
            for (auto* attribute = IFLA_RTA(link); RTA_OK(attribute, remaining);
                 attribute = RTA_NEXT(attribute, remaining))
                TakeAttribute(attribute, state);
            return true;
        }
    }
}

std::optional<LinkState> LinkQuery::Read(const std::string& interface) {
    std::lock_guard lock(m_mutex);
    LinkState state;
    if (!NameFits(interface) || !Request(interface, state))
        return std::nullopt;
    return state;
}

std::optional<std::uint32_t> LinkQuery::SpeedMbps(const std::string& interface) {
    std::lock_guard lock(m_mutex);
    if (!NameFits(interface) || m_ioctl < 0)
        return std::nullopt;
    // The kernel tells the size of its link-mode masks on a first request of size 0; the size
    // is then kept, so that later reads take one request.
    // The settings with room for the three masks that follow them, at their largest.
    alignas(ethtool_link_settings) std::array<std::uint8_t, sizeof(ethtool_link_settings) +
                                                               3 * 127 * sizeof(std::uint32_t)>
        buffer;
    auto* settings = reinterpret_cast<ethtool_link_settings*>(buffer.data());
    // A reference into the kept sizes, so that what the loop learns here serves the next call for
    // this interface.
    std::int8_t& words = m_maskWords[interface];
    bool settled = false;
    for (int attempt = 0; attempt < 2 && !settled; ++attempt) {
        buffer.fill(0);
        settings->cmd = ETHTOOL_GLINKSETTINGS;
        settings->link_mode_masks_nwords = words;
        ifreq request = RequestFor(interface);
        request.ifr_data = reinterpret_cast<char*>(settings);
        if (::ioctl(m_ioctl, SIOCETHTOOL, &request) != 0)
            return std::nullopt;
        // For masks of 4 words the first call sends 0 and gets -4 back, which makes words 4; the
        // second attempt sends 4, gets 4 and settles. A kept size that no longer fits is answered
        // with a negative count too, and is corrected in the same way.
        settled = settings->link_mode_masks_nwords > 0 && words > 0;
        if (!settled)
            words = static_cast<std::int8_t>(-settings->link_mode_masks_nwords);
        if (words <= 0)
            return std::nullopt;
    }
    if (!settled)
        return std::nullopt;
    const std::uint32_t speed = settings->speed;
    // SPEED_UNKNOWN is -1, which reads as 4294967295 in this unsigned field; neither it nor 0 may
    // pass as a speed in Mbit/s.
    if (speed == 0 || speed == static_cast<std::uint32_t>(SPEED_UNKNOWN))
        return std::nullopt;
    return speed;
}

std::optional<std::string> LinkQuery::Ipv4Address(const std::string& interface) {
    std::lock_guard lock(m_mutex);
    if (!NameFits(interface) || m_ioctl < 0)
        return std::nullopt;
    ifreq request = RequestFor(interface);
    request.ifr_addr.sa_family = AF_INET;
    // An interface without an IPv4 address fails here, so it gives nothing, just as an unknown one
    // does.
    if (::ioctl(m_ioctl, SIOCGIFADDR, &request) != 0)
        return std::nullopt;
    const auto* address = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
    char text[INET_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> LinkQuery::InterfaceWithAddress(const MacAddress& mac) {
    std::lock_guard lock(m_mutex);
    if (m_ioctl < 0)
        return std::nullopt;
    struct if_nameindex* names = ::if_nameindex();
    if (!names)
        return std::nullopt;
    std::optional<std::string> found;
    // The array ends with an entry of index 0. The name is copied out of it, so found stays valid
    // once the array is freed below.
    for (struct if_nameindex* name = names; name->if_index != 0 && !found; ++name) {
        const std::string interface = name->if_name;
        if (!NameFits(interface))
            continue;
        ifreq request = RequestFor(interface);
        if (::ioctl(m_ioctl, SIOCGIFHWADDR, &request) == 0 &&
            std::memcmp(request.ifr_hwaddr.sa_data, mac.data(), mac.size()) == 0)
            found = interface;
    }
    ::if_freenameindex(names);
    return found;
}

} // namespace hardware::linuxhost
