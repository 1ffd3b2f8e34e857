// Adapter state in the Prometheus text exposition format, for the node exporter's textfile
// collector.
#pragma once

#include "core/host_statistics.h"
#include "probix/diag_record.h"
#include "protocol/driver_protocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace probix {

struct AdapterMetrics {
    int index = 0;
    std::string interface;
    std::string mac;
    std::string description;
    std::string driver; // the driver's own name ("virtio_net")
    std::string model;  // the driver's description of the device
    std::string driverVersion;
    std::string pciAddress;
    bool supported = false; // a VNL4420/4410 with the Driver, Setting and Diagnostic views
    std::optional<bool> linkUp;
    std::optional<std::uint64_t> speedBitsPerSecond;
    // In the order of protocol::kCounters: the General page's rows.
    std::array<std::optional<std::uint64_t>, protocol::kCounterCount> counters;
    // A host adapter's statistics by name: the kernel's standard ones and its driver's own.
    std::vector<core::StatisticRow> statistics;
};

// Every family with its HELP and TYPE; a value that could not be read has no sample, and a
// diag result is reported for a listed adapter only.
std::string PrometheusText(const std::vector<AdapterMetrics>& adapters,
                           const DiagResults& diagResults);

} // namespace probix
