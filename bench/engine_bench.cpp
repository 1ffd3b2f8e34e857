// One full run of the four tests on the lab under the virtual clock, device restart included
// (goal: under 1 ms of real time).
#include "bench_machine_folder.h"

#include "core/hw_diag_thread.h"
#include "core/probix4420_doc.h"
#include "drivers/driver_setup.h"
#include "hardware/selection/hardware_selection.h"

#include <benchmark/benchmark.h>

namespace {

class SilentRunState : public CDiagRunState {
public:
    void ShowProgress(const std::string&) override {}
    void EndBusy() override {}
    void Counted(core::DiagTest, int, int) override {}
    void RunEnding() override {}

protected:
    void ShowSummary(const std::string&) override {}
};

void BM_EngineCycle(benchmark::State& state) {
    benchsupport::BenchMachineFolder folder;
    drivers::RegisterWithPlatform(hardware::ChooseSource());
    CProbix4420Doc doc;
    CNdisAdaper* adapter = doc.m_Adapters[0];
    adapter->Open();
    SilentRunState run;
    run.m_pDiagDriver = doc.m_pDiagDriver;
    run.m_pAdapter = adapter;
    run.m_hDevInfo = doc.m_hDevInfo;
    for (auto _ : state)
        benchmark::DoNotOptimize(core::RunHwDiag(run));
    benchmark::DoNotOptimize(run.PassCount(core::DiagTest::kLink).load());
    adapter->Close();
    doc.OnCloseDocument();
}
BENCHMARK(BM_EngineCycle)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
