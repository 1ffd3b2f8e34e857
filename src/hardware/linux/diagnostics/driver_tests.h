// What a host adapter's driver offers to test, as the kernel's ethtool requests tell it: its
// self-tests by the names the driver gives them, its statistics' count, whether the kernel's
// loopback feature may be switched, and whether a PHY sits behind it for a cable test. And one
// run of the self-tests, which the driver runs all at once and answers with one result per name.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct DriverTest {
    std::string name;     // as the driver gives it ("Register test  (offline)")
    bool offline = false; // it runs only while the interface is off the network
};

struct DriverOffer {
    std::string driver; // "e1000e"
    std::vector<DriverTest> selfTests;
    std::uint32_t statistics = 0; // how many named statistics the driver keeps
    bool loopbackFeature = false; // the kernel's "loopback" feature is not fixed
    bool phy = false;             // a PHY the kernel drives, which may run a cable test
    bool hardware = false;        // a device on a bus, with a port and an LED
};

// Whether the driver's test of that name needs the interface offline: its name says so
// ("(offline)"; "(on/offline)" and "(online)" run online), and a loopback test without a word
// on it is one by nature.
bool NeedsOffline(const std::string& testName);

// What the driver of the interface offers; nothing, with why, when the kernel does not say (no
// such interface, a driver that answers no ethtool request).
std::optional<DriverOffer> ReadDriverOffer(KernelRequests& kernel, const std::string& interface,
                                           std::string& why);

// The names of one of the driver's string sets (ETH_SS_TEST, ETH_SS_STATS...), count of them.
std::vector<std::string> ReadStringSet(KernelRequests& kernel, const std::string& interface,
                                       std::uint32_t set, std::uint32_t count);

struct SelfTestResults {
    bool failed = false;                // the driver's own verdict over every test it ran
    std::vector<std::uint64_t> results; // one per test, in the offer's order: 0 is a pass
};

// One run of the driver's self-tests, as many as it tells now: the online ones, or all with
// offline. Needs CAP_NET_ADMIN.
Outcome RunDriverSelfTests(KernelRequests& kernel, const std::string& interface, bool offline,
                           SelfTestResults& results);

} // namespace hardware::linuxhost
