// RegQueryValueExA on an open key of an unchanged hive (goal: under 2 microseconds), a durable
// RegSetValueExA, and a value added to a key that holds thousands (goal: under 10 ms with
// 10,000), in wall time as a program pays for it; and the parse of a hive holding the driver keys
// of 64 host interfaces with their advanced properties, as every start reads it.
#include "bench_machine_folder.h"
#include "platform/registry/regedit_text.h"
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

// A machine hive as a host with 64 listed interfaces keeps it: each driver key holds its facts
// and 40 values, and describes 40 properties below Ndi\\params.
std::string HostHiveText() {
    const std::string classKey = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                                 "{4d36e972-e325-11ce-bfc1-08002be10318}";
    std::string text = "REGEDIT4\n\n";
    for (int adapter = 0; adapter < 64; ++adapter) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", adapter);
        const std::string key = classKey + "\\" + number;
        text += key + "]\n\"NetCfgInstanceId\"=\"{pv" + std::to_string(adapter) +
                "}\"\n\"DriverVersion\"=\"1.0\"\n\"InfPath\"=\"veth.inf\"\n";
        for (int value = 0; value < 40; ++value)
            text += "\"tx-offload-feature-" + std::to_string(value) + "\"=\"1\"\n";
        text += "\n" + key + "\\Ndi]\n\n" + key + "\\Ndi\\params]\n\n";
        for (int param = 0; param < 40; ++param) {
            const std::string name =
                key + "\\Ndi\\params\\tx-offload-feature-" + std::to_string(param);
            text += name + "]\n\"ParamDesc\"=\"tx-offload-feature-" + std::to_string(param) +
                    "\"\n\"type\"=\"enum\"\n\"InEffect\"=\"1\"\n\n" + name +
                    "\\enum]\n\"0\"=\"Off\"\n\"1\"=\"On\"\n\n";
        }
    }
    return text;
}

void BM_ParseHostHive(benchmark::State& state) {
    const std::string text = HostHiveText();
    for (auto _ : state) {
        std::string error;
        auto tree = platform::ParseRegeditText(text, "HKEY_LOCAL_MACHINE", "HKLM.reg", error);
        benchmark::DoNotOptimize(tree);
        // A program keeps the tree it parsed until it ends, and never frees it.
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseHostHive)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
