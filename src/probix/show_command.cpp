/*
 * Builds one JSON report of an adapter and prints it either as JSON or as text read back from that
 * same JSON, so both forms carry the same values. ShowJson reads the status with the device open
 * and joins the page texts with the raw facts; Show adds the kernel statistics when asked and
 * prints. With a watch interval, Show then opens the device again for Watch, which compares each
 * reading with the one before it and prints the status with rates until a stop is requested.
 */
#include "probix/show_command.h"

#include "command_line/error_output.h"
#include "command_line/parse.h"
#include "core/adapter_names.h"
#include "core/device_details.h"
#include "core/driver_info.h"
#include "core/host_statistics.h"
#include "core/page_captions.h"
#include "framework/core/list_order.h"
#include "hardware/linux/kernel/interface_addresses.h"
#include "probix/document_session.h"
#include "probix/json_output.h"
#include "probix/stop_signals.h"
#include "protocol/driver_protocol.h"

#include "platform/clock.h"
#include "platform/registry/text_encoding.h"

#include <net/if.h>

#include <cstdio>

namespace probix {
namespace {

// The longest single sleep of a watch, and so about the longest a stop request waits, however long
// the interval is.
constexpr DWORD kWatchStepMs = 100;
// From ten times a second to once a day.
constexpr double kLeastWatchSeconds = 0.1;
constexpr double kMostWatchSeconds = 86400;

struct ShowArgs {
    std::string adapter;
    bool json = false;
    bool stats = false;
    // 0 means no watch: Show prints the report once and returns.
    double watchSeconds = 0;
};

// A host interface's statistics, the kernel's standard ones and its driver's own, by name.
nlohmann::json StatisticsJson(const std::string& interface) {
    // Both groups are created before the rows are sorted into them, so a script finds both keys
    // even when one group is empty.
    nlohmann::json statistics = {{"standard", nlohmann::json::object()},
                                 {"driver", nlohmann::json::object()}};
    for (const core::StatisticRow& row : core::HostStatistics(interface).Read())
        statistics[row.source == "kernel" ? "standard" : "driver"][row.name] = row.value;
    return statistics;
}

// Gives null when the driver information cannot be read; PrintReport then leaves out the Driver
// section.
nlohmann::json DriverJson(CProbix4420Doc& doc, CNdisAdaper& adapter) {
    core::DriverInfo info;
    if (!core::ReadDriverInfo(doc.m_hDevInfo, &adapter.m_DevInfoData, info))
        return nullptr;
    framework::SortLikeListBox(info.files);
    return {{"description", info.desc},  {"version", info.version},  {"date", info.date},
            {"provider", info.provider}, {"inf_file", info.infPath}, {"files", info.files}};
}

// Keeps an unread value apart from a zero: an empty optional becomes null, while one holding 0
// becomes 0.
nlohmann::json OrNull(const auto& value) {
    return value ? nlohmann::json(*value) : nlohmann::json();
}

nlohmann::json AddressesJson(const std::vector<hardware::linuxhost::InterfaceAddress>& list) {
    nlohmann::json addresses = nlohmann::json::array();
    for (const auto& entry : list)
        addresses.push_back({{"address", entry.address}, {"prefix_length", entry.prefixLength}});
    return addresses;
}

// The facts as numbers under stable keys, for scripts (jq .counters.rx_packets), beside the
// texts the pages show. The lab's devices have no interface here: their address is the one the
// page shows, without a prefix length.
nlohmann::json FactsJson(const CNdisAdaper& adapter, const core::GeneralStatus& status) {
    // The loop runs over the protocol's counters, not over the values read, so the set of keys
    // stays the same; a counter past the end of a shorter list is null.
    nlohmann::json counters = nlohmann::json::object();
    for (size_t i = 0; i < protocol::kCounterCount; ++i)
        counters[protocol::kCounters[i].jsonKey] =
            i < status.values.size() ? OrNull(status.values[i]) : nlohmann::json();
    const std::string interface = core::InterfaceName(adapter);
    const auto addresses = hardware::linuxhost::AddressesOf(interface);
    nlohmann::json ipv4 = AddressesJson(addresses.ipv4);
    if (interface.empty() && status.ip != core::kUnknownText)
        ipv4.push_back({{"address", status.ip}, {"prefix_length", nullptr}});
    // Whole megabits: 1000000000 gives 1000, and a remainder is dropped. An unknown speed stays
    // empty and is written as null.
    std::optional<std::uint64_t> mbps;
    if (status.speedBitsPerSecond)
        mbps = *status.speedBitsPerSecond / 1000000;
    return {{"interface", interface.empty() ? nlohmann::json()
                                            : nlohmann::json(platform::EscapedName(interface))},
            {"mac", core::MacText(adapter)},
            {"io_base", adapter.m_dwIoBase},
            {"flags", adapter.m_byFlags},
            {"link_up", OrNull(status.linkUp)},
            {"speed_mbps", OrNull(mbps)},
            {"counters", counters},
            {"ipv4", ipv4},
            {"ipv6", AddressesJson(addresses.ipv6)}};
}

// Null for an adapter without the PCI flag, which has no configuration space to list; PrintReport
// then leaves out the Details section.
nlohmann::json DetailsJson(const CNdisAdaper& adapter) {
    if (!(adapter.m_byFlags & ADAPTER_FLAG_PCI))
        return nullptr;
    nlohmann::json rows = nlohmann::json::array();
    for (const core::DetailsRow& row : core::DeviceDetailsRows(adapter.m_PciConfig))
        rows.push_back({{"item", row.item}, {"value", row.value}});
    return rows;
}

void PrintLine(const char* label, const std::string& value) {
    std::printf("  %-19s %s\n", label, value.c_str());
}

// Takes what GeneralJson returns, with or without rates. A row whose per_second is absent or null
// is printed without a rate; 12.5 is shown as (+12.5/s), with the sign written for a rise too.
void PrintGeneral(const nlohmann::json& general) {
    std::printf("General\n");
    PrintLine(core::captions::kMacAddress, general["mac"]);
    PrintLine(core::captions::kIpAddress, general["ip"]);
    PrintLine(core::captions::kLinkStatus, general["link_status"]);
    PrintLine(core::captions::kSpeed, general["speed"]);
    for (const auto& row : general["counters"]) {
        std::string value = row["value"];
        if (row.contains("per_second") && !row["per_second"].is_null()) {
            char rate[48];
            std::snprintf(rate, sizeof rate, "  (%+.1f/s)", row["per_second"].get<double>());
            value += rate;
        }
        PrintLine(row["item"].get<std::string>().c_str(), value);
    }
}

void PrintReport(const nlohmann::json& report) {
    std::printf("Adapter %d: %s\n", report["index"].get<int>(),
                report["description"].get<std::string>().c_str());
    PrintGeneral(report["general"]);
    if (const auto& driver = report["driver"]; !driver.is_null()) {
        std::printf("Driver\n");
        PrintLine(core::captions::kDriverDescription, driver["description"]);
        PrintLine(core::captions::kDriverVersion, driver["version"]);
        PrintLine(core::captions::kDriverDate, driver["date"]);
        PrintLine(core::captions::kProvider, driver["provider"]);
        PrintLine(core::captions::kInfFile, driver["inf_file"]);
        // Only the first file carries the caption; the ones after it get an empty label, which
        // PrintLine pads to the same column.
        const char* label = core::captions::kBinaryFile;
        for (const auto& file : driver["files"]) {
            PrintLine(label, file);
            label = "";
        }
    }
    if (const auto& details = report["details"]; !details.is_null()) {
        std::printf("Details\n");
        for (const auto& row : details)
            PrintLine(row["item"].get<std::string>().c_str(), row["value"]);
    }
    // The key is there only with --stats, and reading a missing key of a const JSON object is
    // undefined, hence the test. The driver and details keys need none, as ShowJson sets them even
    // when their value is null.
    if (report.contains("statistics"))
        for (const char* kind : {"standard", "driver"}) {
            std::printf("Statistics (%s)\n", kind);
            for (const auto& [name, value] : report["statistics"][kind].items())
                std::printf("  %-30s %llu\n", name.c_str(),
                            static_cast<unsigned long long>(value.get<std::uint64_t>()));
        }
    command_line::FlushOutput();
}

// Prints the status again every interval, with each counter's change per second, until
// Ctrl+C, SIGTERM or SIGHUP; one of this host's interfaces that is deleted meanwhile ends it
// with an error (a rename does not: the interface is followed by its index).
int Watch(CNdisAdaper& adapter, const ShowArgs& args) {
    const std::string interface = core::InterfaceName(adapter);
    // 0 is not a valid interface index, so it marks an adapter that has no interface to follow,
    // and the check in the loop is skipped for it.
    const unsigned index = interface.empty() ? 0 : ::if_nametoindex(interface.c_str());
    const auto& rows = core::StatisticsRows();
    core::GeneralStatus before;
    // A first reading to compare with: the first status printed comes one interval later and
    // already has rates.
    core::ReadGeneralStatus(&adapter, rows, before);
    StopSignals stop;
    const auto intervalMs = static_cast<std::uint64_t>(args.watchSeconds * 1000);
    // The request flag is not reset, so a signal caught while the report was being printed ends
    // the watch before its first wait.
    while (!StopSignals::Requested()) {
        // Sleeps in short steps to notice a stop in between, the last one cut to what remains: an
        // interval of 250 ms is slept as 100, 100 and 50.
        for (std::uint64_t slept = 0; slept < intervalMs && !StopSignals::Requested();
             slept += kWatchStepMs)
            Sleep(static_cast<DWORD>(std::min<std::uint64_t>(kWatchStepMs, intervalMs - slept)));
        if (StopSignals::Requested())
            break;
        char name[IF_NAMESIZE] = {};
        if (index != 0 && !::if_indextoname(index, name))
            return command_line::ReportProblem("the interface " + interface +
                                               " is gone; nothing more to watch");
        core::GeneralStatus now;
        if (!core::ReadGeneralStatus(&adapter, rows, now))
            break;
        const std::vector<std::optional<double>> rates =
            core::CounterRates(before.values, now.values, args.watchSeconds);
        const nlohmann::json general = GeneralJson(now, rows, &rates);
        if (args.json)
            std::printf("%s\n", JsonText(general, -1).c_str());
        else
            PrintGeneral(general);
        command_line::FlushOutput();
        // Each rate thus covers one interval, not the whole time since the watch began.
        before = now;
    }
    return command_line::kExitSuccess;
}

// The session must outlive the adapter pointer taken from it, so it is held until the function
// returns, the watch included.
int Show(const ShowArgs& args) {
    auto session = DocumentSession::StartOrReport();
    if (!session)
        return command_line::kExitError;
    int index = -1;
    CNdisAdaper* adapter = session->AdapterOrReport(args.adapter, index);
    if (!adapter)
        return command_line::kExitError;
    nlohmann::json report = ShowJson(session->Document(), index);
    if (args.stats) {
        const std::string interface = core::InterfaceName(*adapter);
        // Refused before anything is printed, so that a script does not get a report without the
        // statistics it asked for.
        if (interface.empty())
            return command_line::ReportProblem("adapter " + args.adapter +
                                               " is a lab device: it has no kernel statistics");
        report["statistics"] = StatisticsJson(interface);
    }
    // In a watch the first JSON value is this whole report, while the ones that follow hold only
    // what GeneralJson returns; a reader of the stream must accept both shapes.
    if (args.json)
        std::printf("%s\n", JsonText(report, args.watchSeconds > 0 ? -1 : 2).c_str());
    else
        PrintReport(report);
    command_line::FlushOutput();
    if (args.watchSeconds > 0) {
        // ShowJson has closed the device again if it opened it, so it is opened once here for all
        // the readings of the watch.
        adapter->Open();
        const int ended = Watch(*adapter, args);
        adapter->Close();
        return ended;
    }
    return command_line::kExitSuccess;
}

} // namespace

// Stops at the shorter of rows and status.counters. rates, when given, is indexed without a check
// and must have at least as many entries as are written; an empty entry becomes null, while
// without rates the per_second key is absent.
nlohmann::json GeneralJson(const core::GeneralStatus& status, const std::vector<CStatItem>& rows,
                           const std::vector<std::optional<double>>* rates) {
    nlohmann::json counters = nlohmann::json::array();
    for (size_t i = 0; i < rows.size() && i < status.counters.size(); ++i) {
        nlohmann::json row = {{"item", rows[i].m_strLabel}, {"value", status.counters[i]}};
        if (rates)
            row["per_second"] = (*rates)[i] ? nlohmann::json(*(*rates)[i]) : nlohmann::json();
        counters.push_back(row);
    }
    return {{"mac", status.mac},
            {"ip", status.ip},
            {"link_status", status.linkStatus},
            {"speed", status.speed},
            {"counters", counters}};
}

nlohmann::json ShowJson(CProbix4420Doc& doc, int index) {
    // at throws for an index outside the list; a negative one becomes a huge unsigned number in
    // the cast and throws as well.
    CNdisAdaper& adapter = *doc.m_Adapters.at(static_cast<size_t>(index));
    const auto& rows = core::StatisticsRows();
    core::GeneralStatus status;
    // One placeholder text for each row: GeneralJson stops at the shorter list, so a reading that
    // fills in no counters would otherwise leave the table without rows.
    status.counters.assign(rows.size(), core::kUnknownText);
    // Only a device opened here is closed here, so a caller that already had it open keeps its
    // handle.
    const bool wasOpen = adapter.m_hDevice != INVALID_HANDLE_VALUE;
    if (!wasOpen)
        adapter.Open();
    core::ReadGeneralStatus(&adapter, rows, status);
    if (!wasOpen)
        adapter.Close();
    nlohmann::json report = {{"index", index},
                             {"description", adapter.m_strDescription},
                             {"general", GeneralJson(status, rows)},
                             {"driver", DriverJson(doc, adapter)},
                             {"details", DetailsJson(adapter)}};
    // The facts go in at the top level, where their keys do not meet those above: counters holds
    // numbers by key, while general.counters holds the page's rows as texts.
    report.update(FactsJson(adapter, status));
    return report;
}

void AddShowCommand(CLI::App& app, int& exitCode) {
    // Shared because the parser writes into these fields and runs the callback after this function
    // has returned; the callback's copy of the pointer keeps them alive. exitCode is held by
    // reference and must outlive the parse.
    auto args = std::make_shared<ShowArgs>();
    auto* show =
        app.add_subcommand("show", "what the General, Driver and Details views show of an adapter");
    show->add_option("ADAPTER", args->adapter, kAdapterHelp)->required();
    show->add_flag("--json", args->json, "print JSON");
    show->add_flag("--stats", args->stats,
                   "add the kernel's standard statistics of a host adapter and its driver's own "
                   "(CRC errors, drops, misses...)");
    show->add_option("--watch", args->watchSeconds,
                     "print the status again every SECONDS, with each counter's change per "
                     "second, until Ctrl+C")
        ->check(command_line::NumberFromTo(kLeastWatchSeconds, kMostWatchSeconds));
    show->callback([args, &exitCode] { exitCode = Show(*args); });
}

} // namespace probix
