/*
 * Keeps a map from interface index to name and holds the kernel's link messages against it, so
 * that a message about a known index with an unchanged name passes in silence. Open joins the link
 * group before the constructor lists the interfaces, so a change between the two waits in the
 * socket for Drain. Drain empties the socket and brings the map up to date as it goes. The object
 * owns the descriptor and closes it at its end.
 */
#include "hardware/linux/kernel/link_events.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace hardware::linuxhost {
namespace {

// Walks the attributes behind the ifinfomsg for the name, cut at its first zero or at the
// payload's end; empty when the message carries none.
std::string NameOf(const nlmsghdr* message) {
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    int length =
        static_cast<int>(message->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *info));
    for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length))
        if (attribute->rta_type == IFLA_IFNAME)
            return std::string(
                static_cast<const char*>(RTA_DATA(attribute)),
                strnlen(static_cast<const char*>(RTA_DATA(attribute)), RTA_PAYLOAD(attribute)));
    return {};
}

} // namespace

LinkEvents::LinkEvents(int fd, Seed seed) : m_fd(fd) {
    // What there is now, so that a later message about one of these is no news.
    if (seed != Seed::kNow)
        return;
    // Without a list the map stays empty, and the first message about each interface then counts
    // as news.
    if (struct if_nameindex* names = if_nameindex()) {
        for (const struct if_nameindex* entry = names; entry->if_index != 0; ++entry)
            m_names[static_cast<int>(entry->if_index)] = entry->if_name;
        if_freenameindex(names);
    }
}

LinkEvents::~LinkEvents() {
    ::close(m_fd);
}

std::unique_ptr<LinkEvents> LinkEvents::Open(Seed seed) {
    // Drain reads until the socket has nothing left, so without SOCK_NONBLOCK its last recv would
    // hang.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<LinkEvents>(new LinkEvents(fd, seed));
}

bool LinkEvents::Drain() {
    bool news = false;
    alignas(nlmsghdr) std::array<char, 16384> buffer; // filled by recv: not cleared first
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != ENOBUFS)
                return news; // all read (EAGAIN), or nothing more to read
            news = true;     // messages were lost: anything may have happened
            continue;
        }
        auto length = static_cast<unsigned>(got);
        for (const auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data());
             NLMSG_OK(message, length); message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type != RTM_NEWLINK && message->nlmsg_type != RTM_DELLINK)
                continue;
            const int index = static_cast<const ifinfomsg*>(NLMSG_DATA(message))->ifi_index;
            const auto known = m_names.find(index);
            if (message->nlmsg_type == RTM_DELLINK) {
                if (known != m_names.end()) {
                    m_names.erase(known);
                    news = true;
                }
                // An index that was not known is no news when it goes.
                continue;
            }
            const std::string name = NameOf(message);
            // With 3 known as "eth0", a carrier change repeats that name and is passed over; a
            // message that calls 3 "lan0" is news.
            if (known == m_names.end() || known->second != name) {
                m_names[index] = name;
                news = true;
            }
        }
    }
}

} // namespace hardware::linuxhost
