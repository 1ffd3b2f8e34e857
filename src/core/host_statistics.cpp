/*
 * Flattens one interface's kernel and driver counters into a single list of rows, read through a
 * reader that stays alive between calls.
 */
#include "core/host_statistics.h"

#include "hardware/linux/diagnostics/driver_statistics.h"

namespace core {

namespace lh = hardware::linuxhost;

struct HostStatistics::Reader {
    explicit Reader(const std::string& interface)
        : kernel(lh::SystemKernelRequests()), statistics(*kernel, interface) {}
    // Declared before statistics because the constructor passes *kernel to it, and members are
    // built in this order.
    std::unique_ptr<lh::KernelRequests> kernel;
    lh::InterfaceStatisticsReader statistics;
};

HostStatistics::HostStatistics(const std::string& interface)
    : m_reader(std::make_unique<Reader>(interface)) {}

// Defined here because unique_ptr can only delete Reader where the type is complete.
HostStatistics::~HostStatistics() = default;

std::vector<StatisticRow> HostStatistics::Read() {
    const lh::InterfaceStatistics read = m_reader->statistics.Read();
    std::vector<StatisticRow> rows;
    rows.reserve(read.standard.size() + read.driver.size());
    for (const auto& [source, counters] :
         {std::pair{"kernel", &read.standard}, std::pair{"driver", &read.driver}})
        for (const lh::NamedCounter& counter : *counters)
            rows.push_back({counter.name, source, counter.value});
    return rows;
}

} // namespace core
