// An interface's state as the General page asks for it, each read with one kernel request:
// station address, carrier and 64-bit counters from one netlink RTM_GETLINK, the speed from
// ETHTOOL_GLINKSETTINGS (both through the host's kernel requests), the IPv4 address from
// SIOCGIFADDR for that interface alone. None of them asks a right of its caller.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/mac_address.h"

#include <linux/if_link.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace hardware::linuxhost {

struct LinkState {
    std::optional<MacAddress> mac;
    std::optional<bool> carrier;
    bool hasCounters = false;
    std::uint64_t txPackets = 0, rxPackets = 0, txErrors = 0, rxErrors = 0;
    rtnl_link_stats64 stats{}; // every standard counter, where hasCounters
};

class LinkQuery {
public:
    explicit LinkQuery(KernelRequests& kernel);
    ~LinkQuery();
    LinkQuery(const LinkQuery&) = delete;
    LinkQuery& operator=(const LinkQuery&) = delete;

    std::optional<LinkState> Read(const std::string& interface);
    // Nothing when the driver does not know it (a virtual device, a link that is down).
    std::optional<std::uint32_t> SpeedMbps(const std::string& interface);
    std::optional<std::string> Ipv4Address(const std::string& interface);
    // The interface with that station address, asked of each interface's own address.
    std::optional<std::string> InterfaceWithAddress(const MacAddress& mac);

private:
    KernelRequests& m_kernel;
    std::mutex m_mutex;
    int m_ioctl = -1;
    std::map<std::string, std::int8_t> m_maskWords; // the speed request's size, per interface
};

} // namespace hardware::linuxhost
