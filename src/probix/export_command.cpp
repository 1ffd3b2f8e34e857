#include "probix/export_command.h"

#include "command_line/error_output.h"
#include "core/adapter_changes.h"
#include "core/adapter_names.h"
#include "core/driver_info.h"
#include "core/general_status.h"
#include "core/host_statistics.h"
#include "hardware/linux/kernel/sysfs_bus.h"
#include "probix/document_session.h"
#include "probix/prometheus_text.h"

#include "platform/last_error.h"
#include "platform/registry/text_encoding.h"
#include "platform/shared_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace probix {
namespace {

AdapterMetrics MetricsOf(CProbix4420Doc& doc, int index) {
    CNdisAdaper& adapter = *doc.m_Adapters.at(static_cast<size_t>(index));
    AdapterMetrics metrics;
    metrics.index = index;
    const std::string interface = core::InterfaceName(adapter);
    metrics.interface = platform::EscapedName(interface);
    metrics.mac = core::MacText(adapter);
    metrics.description = adapter.m_strDescription;
    metrics.pciAddress = core::PciAddress(adapter);
    // One of this host's interfaces sits on the PCI function its sysfs ancestry names.
    if (metrics.pciAddress.empty() && !interface.empty())
        metrics.pciAddress = hardware::linuxhost::FindInterfaceBus(interface).pciAddress;
    metrics.supported = core::IsSupportedAdapter(adapter);
    if (core::DriverInfo info; core::ReadDriverInfo(doc.m_hDevInfo, &adapter.m_DevInfoData, info)) {
        // The driver by its own name, as the INF file is called after it ("virtio_net.inf");
        // the description names the model.
        metrics.driver = std::filesystem::path(info.infPath).stem().string();
        metrics.model = info.desc;
        metrics.driverVersion = info.version;
    }
    const auto& rows = core::StatisticsRows();
    core::GeneralStatus status;
    adapter.Open();
    if (core::ReadGeneralStatus(&adapter, rows, status)) {
        metrics.linkUp = status.linkUp;
        metrics.speedBitsPerSecond = status.speedBitsPerSecond;
        for (size_t i = 0; i < metrics.counters.size() && i < status.values.size(); ++i)
            metrics.counters[i] = status.values[i];
    }
    adapter.Close();
    if (!interface.empty())
        metrics.statistics = core::HostStatistics(interface).Read();
    return metrics;
}

enum class Target { Stdout, Stream, File, Refused };

// How the metrics reach PATH: "-" and a character device or FIFO (/dev/full, a pipe, and
// /dev/stdout whatever it leads to) are written straight into, as a stream; a regular file, or
// none yet, is replaced whole by a rename. Anything else is refused, as the rename would replace
// it with a regular file: another link, a folder, a socket.
Target TargetKind(const std::string& path, std::string& refusal) {
    if (path == "-")
        return Target::Stdout;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return Target::File; // made by the write, or the write says why not
    if (S_ISREG(st.st_mode))
        return Target::File;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode)))
        return Target::Stream;
    // The system's own names of a stream (/dev/stdout, /proc/self/fd/1) may lead to a file the
    // caller redirected to; nobody else can plant a link there.
    if (S_ISLNK(st.st_mode) && (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0))
        return Target::Stream;
    refusal = path + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a regular file") +
              "; the metrics are written to a regular file (replaced whole), a character device "
              "or a pipe, or to - for standard output";
    return Target::Refused;
}

int WriteStream(const std::string& path, const std::string& text) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return command_line::ReportProblem("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const int err = errno;
    if (std::fclose(out) != 0 || !written)
        return command_line::ReportProblem("write error: " +
                                           std::string(std::strerror(written ? errno : err)));
    return command_line::kExitSuccess;
}

int Export(const std::string& target) {
    std::string refusal;
    const Target kind = TargetKind(target, refusal);
    if (kind == Target::Refused)
        return command_line::ReportProblem(refusal);
    auto session = DocumentSession::StartOrReport();
    if (!session)
        return command_line::kExitError;
    CProbix4420Doc& doc = session->Document();
    std::vector<AdapterMetrics> adapters;
    for (size_t i = 0; i < doc.m_Adapters.size(); ++i)
        adapters.push_back(MetricsOf(doc, static_cast<int>(i)));
    const std::string text = PrometheusText(adapters, ReadDiagResults());
    if (kind == Target::Stdout) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return command_line::kExitSuccess; // a write error is said as the program ends
    }
    if (kind == Target::Stream)
        return WriteStream(target, text);
    // Whole or not at all (a rename), readable by the collector's own account.
    constexpr mode_t kReadableByAll = 0644;
    if (const DWORD code = platform::ReplaceFileDurably(
            target, text, 0, nullptr, platform::Durability::kAtomic, kReadableByAll))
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

} // namespace probix
