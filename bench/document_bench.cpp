// The document as probix pays for it: construction (drivers loaded, 256-slot PCI scan,
// adapters discovered and matched; goal under 4 ms on the default lab) and construction with
// its teardown (the drivers unloaded), on the default lab's 3 adapters and on a lab of 64
// (goal: a construction with 64 at most 1.5 times one with 3; compare them interleaved, with
// --benchmark_enable_random_interleaving and repetitions, as a machine's speed drifts). The
// machine folder is installed before timing; durable writes count in wall time. The virtual
// clock takes out the 100 ms wait after the protocol driver's start.
#include "bench_lab.h"
#include "bench_machine_folder.h"

#include "core/probix4420_doc.h"
#include "drivers/driver_setup.h"
#include "hardware/selection/hardware_selection.h"
#include "platform/machine_folder.h"

#include <benchmark/benchmark.h>

namespace {

// Arguments: whether the teardown is timed too, and how many adapters the lab has.
void BM_Document(benchmark::State& state) {
    const bool withTeardown = state.range(0) != 0;
    const int adapters = static_cast<int>(state.range(1));
    benchsupport::BenchMachineFolder folder;
    drivers::RegisterWithPlatform(hardware::ChooseSource());
    platform::EnsureMachineFolder();
    if (adapters > 3 && !benchsupport::GrowLabTo(adapters)) {
        state.SkipWithError("the lab could not be grown");
        return;
    }
    for (auto _ : state) {
        CProbix4420Doc doc;
        if (static_cast<int>(doc.m_Adapters.size()) != adapters) {
            state.SkipWithError("the document lists another number of adapters");
            break;
        }
        if (!withTeardown)
            state.PauseTiming();
        doc.OnCloseDocument();
        if (!withTeardown)
            state.ResumeTiming();
    }
}
BENCHMARK(BM_Document)
    ->ArgNames({"teardown", "adapters"})
    ->ArgsProduct({{0, 1}, {3, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
