#include "probix/export_command.h"

#include "command_line/error_output.h"
#include "core/adapter_names.h"
#include "core/driver_info.h"
#include "core/general_status.h"
#include "probix/document_session.h"
#include "probix/prometheus_text.h"

#include "platform/last_error.h"
#include "platform/shared_file.h"

#include <cstdio>

namespace cli {
namespace {

AdapterMetrics MetricsOf(CProbix4420Doc& doc, int index) {
    CNdisAdaper& adapter = *doc.m_Adapters.at(static_cast<size_t>(index));
    AdapterMetrics metrics;
    metrics.index = index;
    metrics.interface = InterfaceName(adapter);
    metrics.mac = MacText(adapter);
    metrics.description = adapter.m_strDescription;
    metrics.pciAddress = PciAddress(adapter);
    const BYTE both = ADAPTER_FLAG_PCI | ADAPTER_FLAG_PROTOCOL;
    metrics.supported = (adapter.m_byFlags & both) == both;
    if (DriverInfo info; ReadDriverInfo(doc.m_hDevInfo, &adapter.m_DevInfoData, info)) {
        metrics.driver = info.desc;
        metrics.driverVersion = info.version;
    }
    const auto& rows = StatisticsRows();
    GeneralStatus status;
    adapter.Open();
    if (ReadGeneralStatus(&adapter, rows, status)) {
        metrics.linkUp = status.linkUp;
        metrics.speedBitsPerSecond = status.speedBitsPerSecond;
        for (size_t i = 0; i < metrics.counters.size() && i < status.values.size(); ++i)
            metrics.counters[i] = status.values[i];
    }
    adapter.Close();
    return metrics;
}

int Export(const std::string& target) {
    auto session = DocumentSession::StartOrReport();
    if (!session)
        return command_line::kExitError;
    CProbix4420Doc& doc = session->Document();
    std::vector<AdapterMetrics> adapters;
    for (size_t i = 0; i < doc.m_Adapters.size(); ++i)
        adapters.push_back(MetricsOf(doc, static_cast<int>(i)));
    const std::string text = PrometheusText(adapters, ReadDiagResults());
    if (target == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? command_line::kExitSuccess
                                        : command_line::ReportProblem("cannot write the output");
    }
    // Whole or not at all (a rename), readable by the collector's own account.
    constexpr mode_t kReadableByAll = 0644;
    if (const DWORD code = platform::ReplaceFileDurably(target, text, 0, nullptr,
                                                        platform::Durability::kAtomic,
                                                        kReadableByAll))
        return command_line::ReportError(code, platform::DescribeError(code));
    return command_line::kExitSuccess;
}

} // namespace

void AddExportCommand(CLI::App& app, int& exitCode) {
    auto target = std::make_shared<std::string>();
    auto* command = app.add_subcommand(
        "export", "every adapter's state and last diag result, for monitoring systems");
    command
        ->add_option("--prometheus", *target,
                     "write the Prometheus text format to FILE (whole, by a rename), or - for "
                     "standard output")
        ->required();
    command->callback([target, &exitCode] { exitCode = Export(*target); });
}

} // namespace cli
