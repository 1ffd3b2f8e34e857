/*
 * Reads an interface's state by two ways: Read and SpeedMbps go through the KernelRequests given
 * at construction, while the two address lookups use an ioctl on a socket that this object owns.
 * The kernel reference is only borrowed and must outlive the object. A name that does not fit, a
 * refusal or a value that is not known comes back as nothing. The mutex guards the socket's users
 * and the mask sizes that SpeedMbps keeps per interface.
 */
#include "hardware/linux/kernel/link_query.h"

#include "hardware/linux/kernel/route_message.h"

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

// IFNAMSIZ counts the terminating zero: a name of 15 characters fits its 16 bytes, one of 16 does
// not.
bool NameFits(const std::string& interface) {
    return !interface.empty() && interface.size() < IFNAMSIZ;
}

// Copies without a bound of its own, so NameFits must have passed first; the zeroed structure
// supplies the terminating zero.
ifreq RequestFor(const std::string& interface) {
    ifreq request{};
    std::memcpy(request.ifr_name, interface.data(), interface.size());
    return request;
}

void TakeAttribute(std::uint16_t type, std::span<const std::uint8_t> data, LinkState& state) {
    switch (type) {
    case IFLA_ADDRESS:
        // Some kinds of link have addresses of another length, such as a tunnel's 4 bytes; the
        // station address then stays unset.
        if (data.size() == protocol::kMacLength) {
            MacAddress mac;
            std::memcpy(mac.data(), data.data(), mac.size());
            state.mac = mac;
        }
        break;
    case IFLA_CARRIER:
        if (!data.empty())
            state.carrier = data[0] != 0;
        break;
    case IFLA_STATS64: {
        rtnl_link_stats64 stats{};
        // The structure has grown over kernel versions: a shorter one leaves the later counters at
        // zero, a longer one is cut to what this build knows.
        std::memcpy(&stats, data.data(), std::min(data.size(), sizeof stats));
        state.txPackets = stats.tx_packets;
        state.rxPackets = stats.rx_packets;
        state.txErrors = stats.tx_errors;
        state.rxErrors = stats.rx_errors;
        state.stats = stats;
        state.hasCounters = true;
        break;
    }
    default:
        break;
    }
}

} // namespace

LinkQuery::LinkQuery(KernelRequests& kernel)
    : m_kernel(kernel), m_ioctl(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

LinkQuery::~LinkQuery() {
    if (m_ioctl >= 0)
        ::close(m_ioctl);
}

// Takes no lock, as it touches neither the socket nor the kept mask sizes.
std::optional<LinkState> LinkQuery::Read(const std::string& interface) {
    if (!NameFits(interface))
        return std::nullopt;
    const RouteMessage request(RTM_GETLINK, interface);
    std::vector<std::uint8_t> reply;
    std::string refusal;
    // A refusal: the interface went meanwhile.
    if (m_kernel.Route(request.Bytes(), reply, refusal) != 0 || reply.empty())
        return std::nullopt;
    LinkState state;
    ForEachLinkAttribute(reply, [&](std::uint16_t type, std::span<const std::uint8_t> data) {
        TakeAttribute(type, data, state);
    });
    return state;
}

std::optional<std::uint32_t> LinkQuery::SpeedMbps(const std::string& interface) {
    std::lock_guard lock(m_mutex);
    if (!NameFits(interface))
        return std::nullopt;
    // The kernel tells the size of its link-mode masks on a first request of size 0; the size
    // is then kept, so that later reads take one request.
    // The settings with room for the three masks that follow them, at their largest.
    alignas(ethtool_link_settings)
        std::array<std::uint8_t, sizeof(ethtool_link_settings) + 3 * 127 * sizeof(std::uint32_t)>
            buffer;
    auto* settings = reinterpret_cast<ethtool_link_settings*>(buffer.data());
    // A reference into the map, so that the size learned below is kept; an interface asked for the
    // first time starts at 0.
    std::int8_t& words = m_maskWords[interface];
    bool settled = false;
    for (int attempt = 0; attempt < 2 && !settled; ++attempt) {
        // The answer overwrites the request in place, so each attempt starts from a clean buffer.
        buffer.fill(0);
        settings->cmd = ETHTOOL_GLINKSETTINGS;
        settings->link_mode_masks_nwords = words;
        if (m_kernel.Ethtool(interface, buffer) != 0)
            return std::nullopt;
        // A size the kernel does not agree with comes back negated. Asked with 0 it may answer -3:
        // words becomes 3, and the second attempt returns 3 with the settings filled in. A kept
        // size that no longer fits is replaced the same way.
        settled = settings->link_mode_masks_nwords > 0 && words > 0;
        if (!settled)
            words = static_cast<std::int8_t>(-settings->link_mode_masks_nwords);
        if (words <= 0)
            return std::nullopt;
    }
    if (!settled)
        return std::nullopt;
    const std::uint32_t speed = settings->speed;
    // SPEED_UNKNOWN is -1, which the unsigned field holds as 0xFFFFFFFF.
    if (speed == 0 || speed == static_cast<std::uint32_t>(SPEED_UNKNOWN))
        return std::nullopt;
    return speed;
}

std::optional<std::string> LinkQuery::Ipv4Address(const std::string& interface) {
    std::lock_guard lock(m_mutex);
    // The constructor does not report a failed socket; it shows here as no answer.
    if (!NameFits(interface) || m_ioctl < 0)
        return std::nullopt;
    ifreq request = RequestFor(interface);
    request.ifr_addr.sa_family = AF_INET;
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
    // The list ends with an entry of index 0; the first match ends the search, even if other
    // interfaces share the address.
    for (struct if_nameindex* name = names; name->if_index != 0 && !found; ++name) {
        const std::string interface = name->if_name;
        if (!NameFits(interface))
            continue;
        ifreq request = RequestFor(interface);
        // An interface that went since the list was taken fails its request and is passed over.
        if (::ioctl(m_ioctl, SIOCGIFHWADDR, &request) == 0 &&
            std::memcmp(request.ifr_hwaddr.sa_data, mac.data(), mac.size()) == 0)
            found = interface;
    }
    ::if_freenameindex(names);
    return found;
}

} // namespace hardware::linuxhost
