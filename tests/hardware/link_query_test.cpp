// The kernel's answers for this machine's own interfaces, read and never changed: the one
// netlink request and the ioctls agree with what sysfs and getifaddrs say.
#include "hardware/linux/kernel/link_query.h"
#include "hardware/linux/kernel/sysfs_bus.h"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using hardware::linuxhost::ReadSysfsLine;

namespace fs = std::filesystem;

// Sets the answers of one LinkQuery against values fetched by other routes. The helpers read
// counters from sysfs and addresses from getifaddrs, and the test walks the interfaces that sysfs
// lists, so what it covers depends on the machine. Counters may move during the test, so they are
// checked against readings taken around the query instead of for equality. Values that an
// interface does not report are skipped.
std::uint64_t SysfsCounter(const std::string& interface, const char* name) {
    // The leading zero turns an empty line into 0 instead of an exception and leaves real values
    // alone: "512" becomes "0512", which still reads as decimal 512.
    return std::stoull("0" +
                       ReadSysfsLine(fs::path("/sys/class/net") / interface / "statistics" / name));
}

// An interface can have several IPv4 addresses; the first in the system's list is returned. There
// is no value if the list cannot be fetched or holds no IPv4 entry for this name.
std::optional<std::string> FirstIpv4(const std::string& interface) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    // An entry may come without an address, so the pointer is tested before its family is read.
    // The loop stops at the first match.
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next)
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
            interface == entry->ifa_name) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                      sizeof text);
            found = text;
        }
    ::freeifaddrs(list);
    return found;
}

TEST(LinkQuery, EveryInterfaceReadsAsSysfsAndGetifaddrsSayIt) {
    const auto kernel = hardware::linuxhost::SystemKernelRequests();
    hardware::linuxhost::LinkQuery query(*kernel);
    int seen = 0;
    for (const auto& entry : fs::directory_iterator("/sys/class/net")) {
        const std::string name = entry.path().filename().string();
        // Taken before the query as a lower bound. If sysfs says 100 here and 103 afterwards, a
        // sent count from 100 to 103 is right.
        const std::uint64_t txBefore = SysfsCounter(name, "tx_packets");
        const std::uint64_t rxBefore = SysfsCounter(name, "rx_packets");
        auto state = query.Read(name);
        ASSERT_TRUE(state) << name;
        ++seen;
        const std::uint64_t txAfter = SysfsCounter(name, "tx_packets");
        EXPECT_TRUE(state->hasCounters) << name;
        EXPECT_GE(state->txPackets, txBefore) << name;
        EXPECT_LE(state->txPackets, txAfter) << name;
        // Received packets are checked from below alone; no second reading limits them from above.
        EXPECT_GE(state->rxPackets, rxBefore) << name;
        // The kernel refuses to read this attribute while an interface is down, and an empty line
        // then means there is nothing to compare.
        const std::string carrier = ReadSysfsLine(entry.path() / "carrier");
        if (!carrier.empty()) {
            EXPECT_EQ(state->carrier, carrier == "1") << name;
        }
        // A negative number or 0 stands for an unknown speed, so neither is compared.
        const std::string speed = ReadSysfsLine(entry.path() / "speed");
        if (!speed.empty() && speed[0] != '-' && speed != "0") {
            EXPECT_EQ(query.SpeedMbps(name), std::stoul(speed)) << name;
        }
        EXPECT_EQ(query.Ipv4Address(name), FirstIpv4(name)) << name;
        // Type 1 is Ethernet, where the hardware address has six bytes. Written out it takes 6 * 2
        // digits and 5 colons, 17 characters, plus the ending zero.
        if (ReadSysfsLine(entry.path() / "type") == "1" && name != "lo" && state->mac) {
            char text[18];
            const auto& m = *state->mac;
            std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2],
                          m[3], m[4], m[5]);
            EXPECT_EQ(ReadSysfsLine(entry.path() / "address"), text) << name;
        }
    }
    // Without this, an empty folder would let the test pass with nothing compared.
    EXPECT_GT(seen, 0);
    EXPECT_FALSE(query.Read("no-such-if0"));
    EXPECT_FALSE(query.SpeedMbps("no-such-if0"));
    // Linux interface names have at most 15 characters. This longer one must give no value, not be
    // cut down to a name that might exist.
    EXPECT_FALSE(query.Ipv4Address("a-name-far-too-long-for-any-interface"));
}

} // namespace
