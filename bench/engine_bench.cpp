// One full run of the four tests on the lab under the virtual clock, device restart included
// (goal: under 1 ms of real time).
#include "bench_machine_folder.h"

#include "diag/hw_diag_thread.h"
#include "drivers/driver_setup.h"
#include "shell/probix4420_doc.h"

#include <benchmark/benchmark.h>

namespace {

class SilentRunState : public CDiagRunState {
public:
    void ShowProgress(const std::string&) override {}
    void EndBusy() override {}
    void SetCountField(int, int) override {}
    void EnableButton(int, BOOL) override {}

protected:
    void ShowSummary(const std::string&) override {}
};

void BM_EngineCycle(benchmark::State& state) {
    benchsupport::BenchMachineFolder folder;
    drivers::RegisterWithPlatform();
    CProbix4420Doc doc;
    CNdisAdaper* adapter = doc.m_Adapters[0];
    adapter->Open();
    SilentRunState run;
    run.m_pDiagDriver = doc.m_pDiagDriver;
    run.m_pAdapter = adapter;
    run.m_hDevInfo = doc.m_hDevInfo;
    for (auto _ : state)
        HwDiagThread(&run);
    benchmark::DoNotOptimize(run.m_nLinkPass.load());
    adapter->Close();
    doc.OnCloseDocument();
}
BENCHMARK(BM_EngineCycle)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
