// RegQueryValueExA on an open key of an unchanged hive (goal: under 2 microseconds), and a
// durable RegSetValueExA.
#include "bench_machine_folder.h"
#include "platform/registry.h"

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

} // namespace

BENCHMARK_MAIN();
