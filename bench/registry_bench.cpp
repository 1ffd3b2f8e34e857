// RegQueryValueExA on an open key of an unchanged hive (goal: under 2 microseconds), a durable
// RegSetValueExA, and a value added to a key that holds thousands (goal: under 10 ms with
// 10,000), in wall time as a program pays for it.
#include "bench_machine_folder.h"
#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

HKEY OpenSettingsKey() {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Value" + std::to_string(i);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    }
    RegSetValueExA(key, "ShowTrayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    return key;
}

void BM_QueryValueOnUnchangedHive(benchmark::State& state) {
    benchsupport::BenchMachineFolder folder;
    HKEY key = OpenSettingsKey();
    char text[255];
    for (auto _ : state) {
        DWORD size = sizeof text;
        LONG status = RegQueryValueExA(key, "ShowTrayIcon", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(text), &size);
        benchmark::DoNotOptimize(status);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_QueryValueOnUnchangedHive);

void BM_DurableSetValue(benchmark::State& state) {
    benchsupport::BenchMachineFolder folder;
    HKEY key = OpenSettingsKey();
    int round = 0;
    for (auto _ : state) {
        const std::string data = std::to_string(++round);
        RegSetValueExA(key, "ShowTrayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
    }
    RegCloseKey(key);
}
BENCHMARK(BM_DurableSetValue)->Unit(benchmark::kMicrosecond);

void BM_AddValueToKeyOf(benchmark::State& state) {
    benchsupport::BenchMachineFolder folder;
    std::vector<platform::NewRegValue> values;
    for (int64_t i = 0; i < state.range(0); ++i) {
        values.push_back(
            {"Value" + std::to_string(i), REG_SZ, platform::TextData(std::to_string(i))});
    }
    platform::CreateKeyWithValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bulk", values);
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bulk", 0, KEY_ALL_ACCESS, &key);
    int added = 0;
    for (auto _ : state) {
        const std::string name = "Added" + std::to_string(++added);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_AddValueToKeyOf)
    ->Arg(4000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
