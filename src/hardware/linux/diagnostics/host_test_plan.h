// Which of the four hardware tests a host adapter can run, and by what: the driver's self-tests
// matched to the rows by meaning, the kernel's loopback feature where the driver has no loopback
// test, the link always; the driver's other tests beside them. A row that cannot run says why.
#pragma once

#include "hardware/linux/diagnostics/driver_tests.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace hardware::linuxhost {

// The rows, in the order a cycle runs them.
enum class HostTestRow { kRegister, kEeprom, kLoopback, kLink };
inline constexpr size_t kHostTestRows = 4;

struct HostTestRowPlan {
    bool runnable = false;
    std::optional<size_t> selfTest; // the driver's test that stands for the row, by its index
    bool loopbackFeature = false;   // the loopback row by the kernel's loopback feature
    bool offline = false;           // it takes the interface off the network
    std::string why;                // why it cannot run ("the igb driver offers no EEPROM test")
};

struct HostTestPlan {
    DriverOffer offer;
    std::array<HostTestRowPlan, kHostTestRows> rows;
    std::vector<size_t> otherTests; // the driver's tests no row stands for, by index
    bool cable = false;
    std::string cableWhy;
    bool identify = false;
    std::string identifyWhy;

    const HostTestRowPlan& Row(HostTestRow row) const { return rows[static_cast<size_t>(row)]; }
    // Whether any test the plan would run takes the interface off the network.
    bool AnyOffline() const;
};

HostTestPlan PlanHostTests(DriverOffer offer, const std::string& interface);

} // namespace hardware::linuxhost
