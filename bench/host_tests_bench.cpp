// What a host adapter's Diagnostic page costs without the kernel's own time: building its rows
// (the driver's names and offers, matched to the four rows) and one read of 100 named driver
// statistics for a refresh of the Details dialog. The kernel is a table that answers at once, as
// tg3 would.
#include "hardware/linux/diagnostics/driver_statistics.h"
#include "hardware/linux/diagnostics/host_test_plan.h"

#include <benchmark/benchmark.h>

#include <linux/ethtool.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace lh = hardware::linuxhost;

class Tg3Table : public lh::KernelRequests {
public:
    Tg3Table() {
        for (int i = 0; i < 100; ++i)
            statistics.push_back("rx_statistic_" + std::to_string(i));
    }
    std::vector<std::string> tests = {"nvram test (online)",         "link test (online)",
                                      "register test (offline)",     "memory test (offline)",
                                      "mac loopback test (offline)", "phy loopback test (offline)",
                                      "ext loopback test (offline)", "interrupt test (offline)"};
    std::vector<std::string> statistics;

    int Ethtool(const std::string&, std::span<std::uint8_t> data) override {
        std::uint32_t command = 0;
        std::memcpy(&command, data.data(), sizeof command);
        switch (command) {
        case ETHTOOL_GDRVINFO: {
            auto* info = reinterpret_cast<ethtool_drvinfo*>(data.data());
            std::strcpy(info->driver, "tg3");
            info->testinfo_len = static_cast<std::uint32_t>(tests.size());
            info->n_stats = static_cast<std::uint32_t>(statistics.size());
            return 0;
        }
        case ETHTOOL_GSSET_INFO: {
            const auto count = static_cast<std::uint32_t>(statistics.size());
            std::memcpy(data.data() + sizeof(ethtool_sset_info), &count, sizeof count);
            return 0;
        }
        case ETHTOOL_GSTRINGS: {
            const auto* strings = reinterpret_cast<const ethtool_gstrings*>(data.data());
            const auto& names = strings->string_set == ETH_SS_TEST ? tests : statistics;
            for (size_t i = 0; i < names.size(); ++i)
                std::strncpy(reinterpret_cast<char*>(data.data() + sizeof(ethtool_gstrings) +
                                                     i * ETH_GSTRING_LEN),
                             names[i].c_str(), ETH_GSTRING_LEN);
            return 0;
        }
        case ETHTOOL_GSTATS:
            reinterpret_cast<ethtool_stats*>(data.data())->n_stats =
                static_cast<std::uint32_t>(statistics.size());
            return 0;
        default:
            return EOPNOTSUPP;
        }
    }
    int Route(std::span<const std::uint8_t>, std::vector<std::uint8_t>&, std::string&) override {
        return EOPNOTSUPP;
    }
    bool InterfaceHas(const std::string&, const std::string&) override { return true; }
};

// Target: at most 50 us.
void BM_HostTestRows(benchmark::State& state) {
    Tg3Table kernel;
    for (auto _ : state) {
        std::string why;
        auto offer = lh::ReadDriverOffer(kernel, "eth0", why);
        benchmark::DoNotOptimize(lh::PlanHostTests(std::move(*offer), "eth0"));
    }
}
BENCHMARK(BM_HostTestRows)->Unit(benchmark::kMicrosecond);

// Target: at most 20 us for 100 named counters, the names read once.
void BM_DriverStatisticsRefresh(benchmark::State& state) {
    Tg3Table kernel;
    lh::DriverStatistics statistics(kernel, "eth0");
    statistics.Read();
    for (auto _ : state)
        benchmark::DoNotOptimize(statistics.Read().size());
}
BENCHMARK(BM_DriverStatisticsRefresh)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
