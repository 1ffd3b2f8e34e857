// The Driver page's file list from hostile INF files (goal: an INF of 200,000 sections, and a
// CopyFiles line naming one list 2,000 times, each read in well under a second).
#include "bench_machine_folder.h"
#include "core/driver_info.h"
#include "platform/machine_folder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

void WriteInf(const std::string& text) {
    platform::EnsureMachineFolder();
    std::ofstream(platform::WindowsFolder() / "INF" / "bench.inf") << text;
}

void BM_ManySections(benchmark::State& state) {
    benchsupport::BenchMachineFolder folder;
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += "[S" + std::to_string(i) + "]\nx = y\n";
    text += "[Install]\nCopyFiles = Files\n[Files]\nnetxfr.sys\n";
    WriteInf(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::InstallSectionFiles("bench.inf", "Install"));
}
BENCHMARK(BM_ManySections)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_OneListNamedOften(benchmark::State& state) {
    benchsupport::BenchMachineFolder folder;
    std::string text = "[Install]\nCopyFiles = Files";
    for (int i = 1; i < state.range(0); ++i)
        text += ", Files";
    text += "\n[Files]\n";
    for (int i = 0; i < 100; ++i)
        text += "file" + std::to_string(i) + ".sys\n";
    WriteInf(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::InstallSectionFiles("bench.inf", "Install"));
}
BENCHMARK(BM_OneListNamedOften)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
