// The statistics that explain a failure: the kernel's standard counters of an interface
// (rtnl_link_stats64) and the driver's own, by the names the driver gives them.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/linux/kernel/link_query.h"

#include <linux/if_link.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct NamedCounter {
    std::string name; // "rx_crc_errors"
    std::uint64_t value = 0;
};

// The kernel's standard counters, by their rtnl_link_stats64 names, in its order.
std::vector<NamedCounter> StandardStatistics(const rtnl_link_stats64& stats);

// The driver's own statistics of one interface. The names are read once and again only when
// the driver's count changes, so that a refresh costs one count and one read.
class DriverStatistics {
public:
    DriverStatistics(KernelRequests& kernel, std::string interface);

    // The statistics now; empty when the driver keeps none or the kernel does not answer.
    const std::vector<NamedCounter>& Read();

private:
    KernelRequests& m_kernel;
    std::string m_interface;
    std::vector<NamedCounter> m_counters;
    std::vector<std::uint8_t> m_buffer;
};

struct InterfaceStatistics {
    std::vector<NamedCounter> standard; // empty when the kernel keeps none for the interface
    std::vector<NamedCounter> driver;
};

// Both kinds of one interface, read again at each refresh with the names kept between.
class InterfaceStatisticsReader {
public:
    InterfaceStatisticsReader(KernelRequests& kernel, const std::string& interface);
    InterfaceStatistics Read();

private:
    std::string m_interface;
    LinkQuery m_link;
    DriverStatistics m_driver;
};

// The counters of after that grew since before and whose name tells of trouble (errors, drops,
// misses, timeouts, CRC, FIFO, collisions), as "rx_crc_errors +12".
std::vector<std::string> TroubleCountersGrown(const std::vector<NamedCounter>& before,
                                              const std::vector<NamedCounter>& after);

} // namespace hardware::linuxhost
