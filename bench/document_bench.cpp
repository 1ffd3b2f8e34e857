// The document on the default lab as probix pays for it: construction (drivers loaded, 256-slot
// PCI scan, adapters discovered and matched; goal under 4 ms) and construction with its
// teardown (the drivers unloaded). The machine folder is installed before timing; durable
// writes count in wall time. The virtual clock takes out the 100 ms wait after the protocol
// driver's start.
#include "bench_machine_folder.h"

#include "drivers/driver_setup.h"
#include "platform/machine_folder.h"
#include "shell/probix4420_doc.h"

#include <benchmark/benchmark.h>

namespace {

// Argument 1 times the teardown as well; 0 leaves it out of the figure.
void BM_Document(benchmark::State& state) {
    const bool withTeardown = state.range(0) != 0;
    benchsupport::BenchMachineFolder folder;
    drivers::RegisterWithPlatform();
    platform::EnsureMachineFolder();
    for (auto _ : state) {
        CProbix4420Doc doc;
        benchmark::DoNotOptimize(doc.m_Adapters.size());
        if (!withTeardown)
            state.PauseTiming();
        doc.OnCloseDocument();
        if (!withTeardown)
            state.ResumeTiming();
    }
}
BENCHMARK(BM_Document)->ArgName("teardown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
