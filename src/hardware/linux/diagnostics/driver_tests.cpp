/*
 * Asks an interface's driver, through ethtool requests, which tests it offers, and runs its
 * self-tests. ReadDriverOffer starts from the driver info, whose test count sizes the follow-up
 * request for the names, then adds what the offloads and the interface's entries tell.
 * RunDriverSelfTests reads the driver info afresh rather than taking a count from its caller, so
 * its buffer fits what the driver tells at that moment. A request gives 0 or an errno value, and
 * no count above kMostNames is used to size a buffer.
 */
#include "hardware/linux/diagnostics/driver_tests.h"

#include "hardware/linux/settings/device_settings.h"

#include <linux/ethtool.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace hardware::linuxhost {
namespace {

// A driver telling more than this is broken or hostile; its answer is not taken.
constexpr std::uint32_t kMostNames = 65536;

// The lambda takes an unsigned char because std::tolower is undefined for negative values other
// than EOF, which a plain char above 127 may be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

int ReadDriverInfo(KernelRequests& kernel, const std::string& interface, ethtool_drvinfo& info) {
    info = {};
    info.cmd = ETHTOOL_GDRVINFO;
    return kernel.Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&info), sizeof info});
}

} // namespace

// The online marks are looked for first because "(on/offline)" contains "offline" as well: "Link
// test (on/offline)" gives false at the first check, "Register test (offline)" gives true at the
// last line.
bool NeedsOffline(const std::string& testName) {
    const std::string name = Lower(testName);
    if (name.find("on/offline") != std::string::npos || name.find("online") != std::string::npos)
        return false;
    return name.find("offline") != std::string::npos || name.find("loopback") != std::string::npos;
}

std::vector<std::string> ReadStringSet(KernelRequests& kernel, const std::string& interface,
                                       std::uint32_t set, std::uint32_t count) {
    if (count == 0 || count > kMostNames)
        return {};
    // The names follow the header in slots of ETH_GSTRING_LEN (32) bytes, so 5 names need the
    // header and 160 bytes. The limit on count, checked above, keeps the product from overflowing.
    std::vector<std::uint8_t> buffer(sizeof(ethtool_gstrings) + count * ETH_GSTRING_LEN);
    auto* strings = reinterpret_cast<ethtool_gstrings*>(buffer.data());
    strings->cmd = ETHTOOL_GSTRINGS;
    strings->string_set = set;
    strings->len = count;
    if (kernel.Ethtool(interface, buffer) != 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(buffer.data() + sizeof(ethtool_gstrings));
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* name = text + i * ETH_GSTRING_LEN;
        // A name that fills its slot has no terminating zero, so strnlen must stop at the slot's
        // end.
        std::string trimmed(name, strnlen(name, ETH_GSTRING_LEN));
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        names.push_back(std::move(trimmed));
    }
    return names;
}

std::optional<DriverOffer> ReadDriverOffer(KernelRequests& kernel, const std::string& interface,
                                           std::string& why) {
    ethtool_drvinfo info{};
    if (const int error = ReadDriverInfo(kernel, interface, info)) {
        why = interface + ": its driver tells nothing (" + std::strerror(error) + ")";
        return std::nullopt;
    }
    DriverOffer offer;
    offer.driver.assign(info.driver, strnlen(info.driver, sizeof info.driver));
    // A count above the limit becomes 0 and the rest of the offer still stands; the test names get
    // the same treatment inside ReadStringSet, which then returns an empty list.
    offer.statistics = info.n_stats <= kMostNames ? info.n_stats : 0;
    for (auto& name : ReadStringSet(kernel, interface, ETH_SS_TEST, info.testinfo_len)) {
        // Worked out before the push, because the name is moved away there.
        const bool offline = NeedsOffline(name);
        offer.selfTests.push_back({std::move(name), offline});
    }
    if (const auto offloads = ReadOffloads(kernel, interface))
        offer.loopbackFeature =
            std::any_of(offloads->changeable.begin(), offloads->changeable.end(),
                        [](const Offload& feature) { return feature.name == "loopback"; });
    offer.phy = kernel.InterfaceHas(interface, "phydev");
    offer.hardware = kernel.InterfaceHas(interface, "device");
    return offer;
}

Outcome RunDriverSelfTests(KernelRequests& kernel, const std::string& interface, bool offline,
                           SelfTestResults& results) {
    ethtool_drvinfo info{};
    const std::uint32_t count =
        ReadDriverInfo(kernel, interface, info) == 0 ? info.testinfo_len : 0;
    if (count == 0 || count > kMostNames)
        return Outcome::Failed(ERROR_NOT_SUPPORTED,
                               "the driver of " + interface + " offers no self-test");
    // Each result takes 8 bytes behind the header: 5 tests need 40 bytes.
    std::vector<std::uint8_t> buffer(sizeof(ethtool_test) + count * sizeof(std::uint64_t));
    auto* test = reinterpret_cast<ethtool_test*>(buffer.data());
    test->cmd = ETHTOOL_TEST;
    test->flags = offline ? ETH_TEST_FL_OFFLINE : 0;
    test->len = count;
    // The driver answers in the same buffer, so the flags and the results are read from it only
    // after the request succeeded.
    if (const int error = kernel.Ethtool(interface, buffer)) {
        std::string said = std::strerror(error);
        if (error == EOPNOTSUPP)
            said = "the driver refuses to run its self-tests";
        else if (error == EBUSY)
            said = "the device is busy (another test, or the driver is resetting it)";
        else if (error == EPERM || error == EACCES)
            said = "running self-tests needs the CAP_NET_ADMIN right";
        return Outcome::FromErrno(error, interface + ": " + said);
    }
    results.failed = (test->flags & ETH_TEST_FL_FAILED) != 0;
    // Sized only after a successful run; CarryOutTestRequest takes a filled vector as the sign
    // that the tests did run.
    results.results.resize(count);
    std::memcpy(results.results.data(), buffer.data() + sizeof(ethtool_test),
                count * sizeof(std::uint64_t));
    return Outcome::Done();
}

} // namespace hardware::linuxhost
