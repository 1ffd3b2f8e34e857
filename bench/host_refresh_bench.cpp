// One refresh of the General page's queries on this machine's real adapter, through the host
// source as the drivers ask them: station address, link, speed, the four counters and the
// IPv4 address. Goal: under 30 us. Beside it, what a Setting page's refresh pays for the
// driver's settings described as advanced properties while nothing changed (goal: under 10 us),
// and what reading them anew costs (read only).
#include "hardware/linux/host_source.h"
#include "hardware/linux/inventory/instance_ids.h"
#include "hardware/linux/settings/device_settings.h"
#include "hardware/linux/settings/host_params.h"
#include "platform/clock.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// The first interface with a device behind it (not loopback, not virtual).
std::string RealInstance(hardware::linuxhost::HostSource& host) {
    const hardware::NetworkDeviceList devices = host.NetworkDevices();
    for (const auto& info : *devices)
        if (!info.hidden)
            return info.instanceId;
    return {};
}

// The instance to measure; empty, with the benchmark skipped, on a machine without an adapter.
std::string InstanceOrSkip(hardware::linuxhost::HostSource& host, benchmark::State& state) {
    const std::string instance = RealInstance(host);
    if (instance.empty())
        state.SkipWithError("this machine has no network adapter");
    return instance;
}

void BM_HostGeneralQueries(benchmark::State& state) {
    hardware::linuxhost::HostSource host;
    const std::string instance = InstanceOrSkip(host, state);
    if (instance.empty())
        return;
    using hardware::Counter;
    // Refreshes come 200 ms apart: nothing read by the one before is fresh for the next.
    platform::UseVirtualClock();
    for (auto _ : state) {
        platform::AdvanceClock(200);
        hardware::MacAddress mac{};
        bool connected = false;
        std::uint32_t mbps = 0;
        hardware::CounterValue value;
        benchmark::DoNotOptimize(host.CurrentAddress(instance, mac));
        benchmark::DoNotOptimize(host.MediaConnected(instance, connected));
        benchmark::DoNotOptimize(host.LinkSpeedMbps(instance, mbps));
        for (Counter counter :
             {Counter::XmitOk, Counter::RcvOk, Counter::XmitError, Counter::RcvError})
            benchmark::DoNotOptimize(host.ReadCounter(instance, counter, value));
        benchmark::DoNotOptimize(host.Ipv4Address(mac));
    }
    platform::UseRealClock();
}
BENCHMARK(BM_HostGeneralQueries)->Unit(benchmark::kMicrosecond);

// What a Setting page's refresh pays while nothing changes (goal: under 10 us).
void BM_HostSettingsRead(benchmark::State& state) {
    hardware::linuxhost::HostSource host;
    const std::string instance = InstanceOrSkip(host, state);
    if (instance.empty())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(host.AdvancedSettings(instance));
}
BENCHMARK(BM_HostSettingsRead)->Unit(benchmark::kMicrosecond);

// What a read costs once the kernel announced a change, and what a start pays per interface.
void BM_HostSettingsReadAfterChange(benchmark::State& state) {
    hardware::linuxhost::HostSource host;
    const std::string instance = InstanceOrSkip(host, state);
    if (instance.empty())
        return;
    const std::string interface = hardware::linuxhost::InterfaceOfInstance(instance);
    const auto kernel = hardware::linuxhost::SystemKernelRequests();
    for (auto _ : state) {
        const auto settings = hardware::linuxhost::ReadDeviceSettings(*kernel, interface);
        benchmark::DoNotOptimize(hardware::linuxhost::DescribeHostParams(settings));
    }
}
BENCHMARK(BM_HostSettingsReadAfterChange)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
