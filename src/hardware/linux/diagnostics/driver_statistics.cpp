/*
 * Reads an interface's counters from two sources and finds those that grew between two readings.
 * The standard ones are copied out of the link's statistics through a table. The driver's come
 * through ethtool in steps that depend on each other: the count, then the names when the count
 * changed, then the values, matched to the names by position alone. TroubleCountersGrown compares
 * two such lists, also by position.
 */
#include "hardware/linux/diagnostics/driver_statistics.h"

#include "hardware/linux/diagnostics/driver_tests.h"

#include <linux/ethtool.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <utility>

namespace hardware::linuxhost {
namespace {

// No driver keeps more statistics than this; a count above it is not taken.
constexpr std::uint32_t kMostStatistics = 16384;

// Pairs a printed name with a pointer to the member it stands for, so that one loop can read every
// field in the table.
struct StandardCounter {
    const char* name;
    __u64 rtnl_link_stats64::*member;
};
// The order here is the order of the result, and comparing two readings relies on it being the
// same each time.
constexpr StandardCounter kStandardCounters[] = {
    {"rx_packets", &rtnl_link_stats64::rx_packets},
    {"tx_packets", &rtnl_link_stats64::tx_packets},
    {"rx_bytes", &rtnl_link_stats64::rx_bytes},
    {"tx_bytes", &rtnl_link_stats64::tx_bytes},
    {"rx_errors", &rtnl_link_stats64::rx_errors},
    {"tx_errors", &rtnl_link_stats64::tx_errors},
    {"rx_dropped", &rtnl_link_stats64::rx_dropped},
    {"tx_dropped", &rtnl_link_stats64::tx_dropped},
    {"multicast", &rtnl_link_stats64::multicast},
    {"collisions", &rtnl_link_stats64::collisions},
    {"rx_length_errors", &rtnl_link_stats64::rx_length_errors},
    {"rx_over_errors", &rtnl_link_stats64::rx_over_errors},
    {"rx_crc_errors", &rtnl_link_stats64::rx_crc_errors},
    {"rx_frame_errors", &rtnl_link_stats64::rx_frame_errors},
    {"rx_fifo_errors", &rtnl_link_stats64::rx_fifo_errors},
    {"rx_missed_errors", &rtnl_link_stats64::rx_missed_errors},
    {"tx_aborted_errors", &rtnl_link_stats64::tx_aborted_errors},
    {"tx_carrier_errors", &rtnl_link_stats64::tx_carrier_errors},
    {"tx_fifo_errors", &rtnl_link_stats64::tx_fifo_errors},
    {"tx_heartbeat_errors", &rtnl_link_stats64::tx_heartbeat_errors},
    {"tx_window_errors", &rtnl_link_stats64::tx_window_errors},
};

std::uint32_t StatisticsCount(KernelRequests& kernel, const std::string& interface) {
    // The kernel writes one 32-bit count per requested set behind the structure. One set is asked
    // for, hence 4 extra bytes, aligned for the structure in front.
    alignas(ethtool_sset_info) std::uint8_t buffer[sizeof(ethtool_sset_info) + 4] = {};
    auto* sets = reinterpret_cast<ethtool_sset_info*>(buffer);
    sets->cmd = ETHTOOL_GSSET_INFO;
    sets->sset_mask = 1ULL << ETH_SS_STATS;
    // The kernel clears the bit of a set the driver does not have, so a successful call alone does
    // not mean that a count was written.
    if (kernel.Ethtool(interface, buffer) != 0 || !(sets->sset_mask & (1ULL << ETH_SS_STATS)))
        return 0;
    std::uint32_t count = 0;
    std::memcpy(&count, buffer + sizeof(ethtool_sset_info), sizeof count);
    // A count above the limit becomes 0, which Read treats like a driver without statistics; it
    // also bounds the buffer allocated there.
    return count <= kMostStatistics ? count : 0;
}

// Looks for the words anywhere in the lowercased name: "RxDropped" becomes "rxdropped" and matches
// "drop".
bool TellsOfTrouble(const std::string& name) {
    static constexpr const char* kWords[] = {"err",  "drop",      "miss",  "timeout", "crc",
                                             "fifo", "collision", "abort", "fail"};
    std::string lower(name);
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](const char* word) { return lower.find(word) != std::string::npos; });
}

} // namespace

std::vector<NamedCounter> StandardStatistics(const rtnl_link_stats64& stats) {
    std::vector<NamedCounter> counters;
    counters.reserve(std::size(kStandardCounters));
    for (const StandardCounter& counter : kStandardCounters)
        counters.push_back({counter.name, stats.*counter.member});
    return counters;
}

DriverStatistics::DriverStatistics(KernelRequests& kernel, std::string interface)
    : m_kernel(kernel), m_interface(std::move(interface)) {}

const std::vector<NamedCounter>& DriverStatistics::Read() {
    const std::uint32_t count = StatisticsCount(m_kernel, m_interface);
    // The kept names serve as the record of the last count. A failed reading empties them, so the
    // next non-zero count differs and the names are read afresh.
    if (count != m_counters.size()) {
        m_counters.clear();
        for (auto& name : ReadStringSet(m_kernel, m_interface, ETH_SS_STATS, count))
            m_counters.push_back({std::move(name), 0});
        // With names missing, values could not be matched to them by position, so none are kept.
        if (m_counters.size() != count)
            m_counters.clear();
        // Room for the header and 8 bytes per counter: 3 counters need 24 bytes behind it. The
        // buffer is reused until the count changes.
        m_buffer.assign(sizeof(ethtool_stats) + m_counters.size() * sizeof(std::uint64_t), 0);
    }
    if (m_counters.empty())
        return m_counters;
    auto* stats = reinterpret_cast<ethtool_stats*>(m_buffer.data());
    stats->cmd = ETHTOOL_GSTATS;
    stats->n_stats = static_cast<std::uint32_t>(m_counters.size());
    // A count that differs from the one asked for means the driver's set changed since the names
    // were read; the values would then belong to other names.
    if (m_kernel.Ethtool(m_interface, m_buffer) != 0 || stats->n_stats != m_counters.size()) {
        m_counters.clear();
        return m_counters;
    }
    // The values follow the header in the order of the names; memcpy avoids reading them through a
    // pointer of another type.
    const std::uint8_t* values = m_buffer.data() + sizeof(ethtool_stats);
    for (size_t i = 0; i < m_counters.size(); ++i)
        std::memcpy(&m_counters[i].value, values + i * sizeof(std::uint64_t),
                    sizeof(std::uint64_t));
    // The caller gets a reference to the member, which the next Read overwrites; a reading to
    // compare with later must be copied.
    return m_counters;
}

InterfaceStatisticsReader::InterfaceStatisticsReader(KernelRequests& kernel,
                                                     const std::string& interface)
    : m_interface(interface), m_link(kernel), m_driver(kernel, interface) {}

InterfaceStatistics InterfaceStatisticsReader::Read() {
    InterfaceStatistics statistics;
    // A link that cannot be read or has no counters leaves the standard list empty; the driver's
    // statistics are still read.
    if (const auto link = m_link.Read(m_interface); link && link->hasCounters)
        statistics.standard = StandardStatistics(link->stats);
    // Copies the driver's list, so an earlier result keeps its values through later reads.
    statistics.driver = m_driver.Read();
    return statistics;
}

std::vector<std::string> TroubleCountersGrown(const std::vector<NamedCounter>& before,
                                              const std::vector<NamedCounter>& after) {
    std::vector<std::string> grown;
    // Stops at the shorter list and skips places where the names differ, as after a change of the
    // driver's set. A counter that fell, for example after a reset, is not reported, so the
    // subtraction cannot wrap. From 5 to 17 gives "+12".
    for (size_t i = 0; i < after.size() && i < before.size(); ++i)
        if (after[i].name == before[i].name && after[i].value > before[i].value &&
            TellsOfTrouble(after[i].name))
            grown.push_back(after[i].name + " +" +
                            std::to_string(after[i].value - before[i].value));
    return grown;
}

} // namespace hardware::linuxhost
