// What a host adapter's Diagnostic page costs without the kernel's own time: building its rows
// (the driver's names and offers, matched to the four rows) and one read of 100 named driver
// statistics for a refresh of the Details dialog. The kernel is a table that answers at once, as
// tg3 would.
#include "hardware/linux/diagnostics/driver_statistics.h"
#include "hardware/linux/diagnostics/host_test_plan.h"
#include "hardware/linux/kernel/route_message.h"

#include <benchmark/benchmark.h>

#include <linux/ethtool.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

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
    // The link with its 64-bit counters, as RTM_GETLINK answers.
    int Route(std::span<const std::uint8_t>, std::vector<std::uint8_t>& reply,
              std::string&) override {
        lh::RouteMessage answer(RTM_NEWLINK, "eth0");
        answer.SetIndex(2);
        const rtnl_link_stats64 stats{};
        answer.Add(IFLA_STATS64, {reinterpret_cast<const std::uint8_t*>(&stats), sizeof stats});
        reply.assign(answer.Bytes().begin(), answer.Bytes().end());
        return 0;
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

// Target: at most 20 us for one refresh of the Details dialog: the kernel's 21 standard counters
// and 100 named driver counters, the names read once.
void BM_StatisticsRefresh(benchmark::State& state) {
    Tg3Table kernel;
    lh::InterfaceStatisticsReader statistics(kernel, "eth0");
    statistics.Read();
    for (auto _ : state) {
        const auto read = statistics.Read();
        benchmark::DoNotOptimize(read.standard.size() + read.driver.size());
    }
}
BENCHMARK(BM_StatisticsRefresh)->Unit(benchmark::kMicrosecond);

// The same against this machine's kernel, on its loopback interface (standard counters only):
// what the requests themselves cost.
void BM_StatisticsRefreshOnThisKernel(benchmark::State& state) {
    const auto kernel = lh::SystemKernelRequests();
    lh::InterfaceStatisticsReader statistics(*kernel, "lo");
    for (auto _ : state)
        benchmark::DoNotOptimize(statistics.Read().standard.size());
}
BENCHMARK(BM_StatisticsRefreshOnThisKernel)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
