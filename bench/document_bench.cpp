// The document's construction on the default lab: drivers loaded, 256-slot PCI scan, adapters
// discovered and matched (goal: under 10 ms). The virtual clock takes out the 100 ms wait after
// the protocol driver's start.
#include "bench_machine_folder.h"

#include "drivers/driver_setup.h"
#include "shell/probix4420_doc.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DocumentConstruction(benchmark::State& state) {
    benchsupport::BenchMachineFolder folder;
    drivers::RegisterWithPlatform();
    for (auto _ : state) {
        CProbix4420Doc doc;
        benchmark::DoNotOptimize(doc.m_Adapters.size());
        state.PauseTiming();
        doc.OnCloseDocument();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocumentConstruction)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
