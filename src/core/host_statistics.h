// A host adapter's statistics as the Details dialog, probix show --stats and the export give
// them: the kernel's standard counters, then its driver's own, by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

struct StatisticRow {
    std::string name;   // "rx_crc_errors"
    std::string source; // "kernel" or "driver"
    std::uint64_t value = 0;
};

class HostStatistics {
public:
    // The statistics of the interface; the driver's names are read once, at the first Read.
    explicit HostStatistics(const std::string& interface);
    ~HostStatistics();
    HostStatistics(const HostStatistics&) = delete;
    HostStatistics& operator=(const HostStatistics&) = delete;

    // As they are now; empty when the interface is gone.
    std::vector<StatisticRow> Read();

private:
    struct Reader;
    std::unique_ptr<Reader> m_reader;
};

} // namespace core
