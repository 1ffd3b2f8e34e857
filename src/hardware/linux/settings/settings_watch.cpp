/*
 * Caches each interface's settings and empties the whole cache whenever a netlink socket has
 * something to say. The constructor opens two subscribed sockets, both or none, and the destructor
 * closes them. A read drains them before it trusts the cache, and drains them again after asking
 * the kernel, to decide whether the fresh answer may be kept. Without sockets every look counts as
 * a change, so nothing is ever served from the cache.
 */
#include "hardware/linux/settings/settings_watch.h"

#include <fcntl.h>
#include <linux/ethtool_netlink.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace hardware::linuxhost {
namespace {

// The number of a generic netlink family's multicast group, asked of the family controller.
std::optional<std::uint32_t> MulticastGroup(int fd, const char* family, const char* group) {
    // Sent as it lies in memory: a 16-byte netlink header, a 4-byte generic header, then the
    // attributes. The family name with its terminator must fit in the 60 bytes left after the
    // attribute's own header.
    struct {
        nlmsghdr header;
        genlmsghdr generic;
        std::array<std::uint8_t, 64> attributes;
    } request{};
    const size_t nameLength = std::strlen(family) + 1;
    auto* name = reinterpret_cast<nlattr*>(request.attributes.data());
    name->nla_type = CTRL_ATTR_FAMILY_NAME;
    name->nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + nameLength);
    std::memcpy(request.attributes.data() + NLA_HDRLEN, family, nameLength);
    // For "ethtool" the name takes 8 bytes with its terminator, so the attribute is 4 + 8 = 12
    // bytes and the message 16 + 4 + 12 = 32.
    request.header.nlmsg_len =
        static_cast<std::uint32_t>(NLMSG_LENGTH(GENL_HDRLEN) + NLA_ALIGN(name->nla_len));
    request.header.nlmsg_type = GENL_ID_CTRL;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.generic.cmd = CTRL_CMD_GETFAMILY;
    request.generic.version = 1;
    if (::send(fd, &request, request.header.nlmsg_len, 0) < 0)
        return std::nullopt;
    alignas(nlmsghdr) std::array<std::uint8_t, 8192> answer{};
    // The socket still blocks at this point, so this waits for the controller's answer. The group
    // is joined only afterwards, so its announcements cannot arrive in place of the answer.
    const ssize_t got = ::recv(fd, answer.data(), answer.size(), 0);
    if (got < static_cast<ssize_t>(NLMSG_LENGTH(GENL_HDRLEN)))
        return std::nullopt;
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
    if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_len > static_cast<std::uint32_t>(got))
        return std::nullopt;
    // Walks attributes from..to, calling take with each; nested groups are walked the same way.
    const auto walk = [](const std::uint8_t* at, const std::uint8_t* end, auto&& take) {
        while (at + NLA_HDRLEN <= end) {
            const auto* attribute = reinterpret_cast<const nlattr*>(at);
            // A length below the header size would stop the walk from advancing, and one beyond
            // the end would read outside the answer; either ends the walk.
            if (attribute->nla_len < NLA_HDRLEN || at + attribute->nla_len > end)
                return;
            take(attribute->nla_type & NLA_TYPE_MASK, at + NLA_HDRLEN, at + attribute->nla_len);
            // The stored length leaves out the padding: after an attribute of 10 bytes the next
            // one starts 12 bytes on.
            at += NLA_ALIGN(attribute->nla_len);
        }
    };
    std::optional<std::uint32_t> found;
    const std::uint8_t* start = answer.data() + NLMSG_LENGTH(GENL_HDRLEN);
    walk(start, answer.data() + header->nlmsg_len,
         [&](int type, const std::uint8_t* data, const std::uint8_t* end) {
             if (type != CTRL_ATTR_MCAST_GROUPS)
                 return;
             // Each entry of the group list is itself a nest holding a name and a number. Both are
             // collected before the name is compared, so their order within the entry does not
             // matter.
             walk(data, end, [&](int, const std::uint8_t* entry, const std::uint8_t* entryEnd) {
                 std::string name;
                 std::optional<std::uint32_t> id;
                 walk(entry, entryEnd,
                      [&](int field, const std::uint8_t* value, const std::uint8_t* valueEnd) {
                          if (field == CTRL_ATTR_MCAST_GRP_NAME)
                              name.assign(reinterpret_cast<const char*>(value),
                                          strnlen(reinterpret_cast<const char*>(value),
                                                  static_cast<size_t>(valueEnd - value)));
                          else if (field == CTRL_ATTR_MCAST_GRP_ID && valueEnd - value >= 4)
                              id = *reinterpret_cast<const std::uint32_t*>(value);
                      });
                 if (name == group)
                     found = id;
             });
         });
    return found;
}

// Returns a bound, non-blocking socket that the caller must close, or -1. Route groups are given
// as a bit mask when binding; a generic group has a number the kernel hands out at run time, so it
// is looked up first and joined by a socket option.
int Subscribed(int protocol, std::uint32_t groups, const char* genericFamily = nullptr,
               const char* genericGroup = nullptr) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    bool joined = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (joined && genericFamily) {
        const auto group = MulticastGroup(fd, genericFamily, genericGroup);
        joined = group &&
                 ::setsockopt(fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &*group, sizeof *group) == 0;
    }
    // Watched without waiting from now on.
    if (!joined || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SettingsWatch::SettingsWatch(KernelRequests& kernel) : m_kernel(kernel) {
    const int ethtool =
        Subscribed(NETLINK_GENERIC, 0, ETHTOOL_GENL_NAME, ETHTOOL_MCGRP_MONITOR_NAME);
    const int links = Subscribed(NETLINK_ROUTE, RTMGRP_LINK);
    // One socket alone would leave the other kind of change unnoticed and stale values in the
    // cache, so a single success is closed again and the list stays empty.
    if (ethtool >= 0 && links >= 0) {
        m_sockets = {ethtool, links};
        return;
    }
    for (int fd : {ethtool, links})
        if (fd >= 0)
            ::close(fd);
}

SettingsWatch::~SettingsWatch() {
    for (int fd : m_sockets)
        ::close(fd);
}

bool SettingsWatch::Announced() {
    if (m_sockets.empty())
        return true;
    // Both sockets are read until empty, even after the first message, so that one burst of
    // changes empties the cache once instead of on several later reads. The messages' contents are
    // not examined, so one cut short by the buffer still counts.
    bool announced = false;
    alignas(nlmsghdr) std::array<std::uint8_t, 16384> buffer;
    for (int fd : m_sockets)
        while (true) {
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno != ENOBUFS)
                break;        // all read
            announced = true; // a message, or messages lost: anything may have changed
        }
    return announced;
}

std::shared_ptr<const DescribedSettings> SettingsWatch::Read(const std::string& interface) {
    // Held through the kernel requests as well, so that another thread cannot drain an
    // announcement that this read still has to see.
    std::lock_guard lock(m_mutex);
    if (Announced())
        m_known.clear();
    if (const auto known = m_known.find(interface); known != m_known.end())
        return known->second;
    auto read = std::make_shared<DescribedSettings>();
    // The sockets were drained just before, so an announcement found after this read may belong to
    // a change made during it.
    read->device = ReadDeviceSettings(m_kernel, interface);
    read->params = DescribeHostParams(read->device);
    // Kept only when a change would be announced; a read that raced a change is taken again.
    if (Announced())
        m_known.clear();
    else
        m_known[interface] = read;
    // Handed out even when it was not kept. Shared ownership lets callers go on using a result
    // after the cache has dropped it.
    return read;
}

} // namespace hardware::linuxhost
