// One refresh of the General page on the default lab: the six queries and the address look-up
// alone (goal: under 20 us; under 5 us with the machine folder named by PROBIX_PREFIX, as the
// programs find it), and the page's whole refresh with its widgets (goal: under 60 us).
#include "bench_machine_folder.h"

#include "core/probix4420_doc.h"
#include "drivers/driver_setup.h"
#include "framework/qt_application_hooks.h"
#include "hardware/selection/hardware_selection.h"
#include "layout/rdiag_view.h"
#include "pages/general_page.h"
#include "pages/rate_graph.h"
#include "platform/machine_folder.h"
#include "resources/resource_ids.h"
#include "shell/main_frame.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

struct Window {
    benchsupport::BenchMachineFolder folder;
    std::unique_ptr<CProbix4420Doc> doc;
    std::unique_ptr<CMainFrame> frame;

    Window() {
        drivers::RegisterWithPlatform(hardware::ChooseSource());
        RegisterProgramResources();
        doc = std::make_unique<CProbix4420Doc>();
        frame = std::make_unique<CMainFrame>(doc.get());
        frame->InitialUpdateFrame();
    }
    ~Window() {
        frame.reset();
        doc->OnCloseDocument();
    }
    CGeneralPage& Page() { return *frame->PropertyView()->m_pGeneralPage; }
};

// Argument 1 names the machine folder through PROBIX_PREFIX rather than in the process.
void BM_GeneralStatusQueries(benchmark::State& state) {
    Window window;
    const bool throughEnvironment = state.range(0) != 0;
    const std::filesystem::path folder = platform::MachineFolder();
    if (throughEnvironment) {
        ::setenv("PROBIX_PREFIX", folder.c_str(), 1);
        platform::SetMachineFolder({});
    }
    CGeneralPage& page = window.Page();
    core::GeneralStatus status;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            core::ReadGeneralStatus(page.m_pAdapter, page.m_StatItems, status));
    if (throughEnvironment) {
        platform::SetMachineFolder(folder);
        ::unsetenv("PROBIX_PREFIX");
    }
}
BENCHMARK(BM_GeneralStatusQueries)
    ->ArgName("environment")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void BM_GeneralPageRefresh(benchmark::State& state) {
    Window window;
    CGeneralPage& page = window.Page();
    for (auto _ : state)
        page.Refresh();
}
BENCHMARK(BM_GeneralPageRefresh)->Unit(benchmark::kMicrosecond);

// Drawing the rate graph with a full minute of samples, as each refresh asks while shown.
void BM_RateGraphPaint(benchmark::State& state) {
    pages::RateGraph graph;
    graph.resize(330, 60);
    for (int i = 0; i < pages::RateGraph::kSamples; ++i)
        graph.AddSample(100.0 + i % 7, 400.0 + i % 13, i % 50 == 0 ? 1.0 : 0.0);
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        graph.render(&image);
}
BENCHMARK(BM_RateGraphPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    framework::InstallQtApplicationHooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
