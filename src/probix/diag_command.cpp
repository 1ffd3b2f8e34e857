/*
 * Adds the diag subcommand and runs it. CLI11 fills a shared DiagArgs and checks the values, then
 * the callback hands them to Diag, which opens a document session, finds the adapter and either
 * passes the work to RunHostDiag or runs the family's own tests. For the latter it claims the
 * adapter, sets up a ConsoleRunState, runs the tests, keeps the result for export and prints a
 * report as text or JSON. The exit code comes from the test failures first and from the device
 * restart second.
 */
#include "probix/diag_command.h"

#include "command_line/error_output.h"
#include "core/adapter_names.h"
#include "core/adapter_test_claim.h"
#include "core/diag_strings.h"
#include "core/host_diag_run.h"
#include "core/hw_diag_thread.h"
#include "framework/core/string_table.h"
#include "probix/console_run_state.h"
#include "probix/diag_record.h"
#include "probix/diag_test_names.h"
#include "probix/document_session.h"
#include "probix/host_diag_command.h"
#include "probix/json_output.h"
#include "probix/stop_signals.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>

namespace probix {
namespace {

// Gives "register,eeprom,loopback,link". It is the default of --tests as well as help text, so the
// default list goes through ParseTests like a typed one and must stay in the form that function
// reads.
std::string AllTestNames() {
    std::string names;
    for (const TestName& entry : kTestNames)
        names += (names.empty() ? "" : ",") + std::string(entry.name);
    return names;
}

// Filled by CLI11 and read by Diag. When untilStopped is set, repeat is ignored and the run gets a
// cycle count of 0.
struct DiagArgs {
    std::string adapter;
    std::string tests = AllTestNames();
    int repeat = 1;
    bool untilStopped = false;
    bool json = false;
    bool offline = false;
    bool cable = false;
};

// The tests a --tests list names; an empty or unknown list is said in error.
std::optional<TestSelection> ParseTests(const std::string& list, std::string& error) {
    TestSelection selected{};
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        // Stray commas are harmless: "link,,eeprom" selects two tests. A list of nothing but
        // commas gets past this loop and is refused by the check after it.
        if (item.empty())
            continue;
        const auto* named = std::find_if(std::begin(kTestNames), std::end(kTestNames),
                                         [&](const TestName& entry) { return item == entry.name; });
        if (named == std::end(kTestNames)) {
            // One unknown name refuses the whole list, so a misspelt test cannot drop out of the
            // run unnoticed. The comparison is exact, so "Link" is unknown.
            error = "no test is called " + item + " (" + AllTestNames() + ")";
            return std::nullopt;
        }
        // Naming a test twice sets the same flag again and does not run it twice.
        selected[core::DiagTestIndex(named->test)] = true;
    }
    if (std::find(selected.begin(), selected.end(), true) == selected.end()) {
        error = "names no test (" + AllTestNames() + ")";
        return std::nullopt;
    }
    return selected;
}

// Lists every name in kTestNames, including tests that were not selected, so the JSON has the same
// keys whatever --tests says.
nlohmann::json CountsJson(ConsoleRunState& run) {
    nlohmann::json counts = nlohmann::json::object();
    for (const TestName& entry : kTestNames) {
        const auto count = run.CountsOf(entry.test);
        counts[entry.name] = {{"pass", count.pass}, {"fail", count.fail}};
    }
    return counts;
}

// The run's result for probix export; a record that cannot be written is said, and the run's
// own verdict stands.
void KeepResult(ConsoleRunState& run, const std::string& mac) {
    std::vector<DiagTestResult> tests;
    for (const TestName& entry : kTestNames) {
        if (!run.Selected(entry.test))
            continue;
        const auto count = run.CountsOf(entry.test);
        // The 0 is the end time, which KeepRunResult fills in for the whole list.
        tests.push_back({entry.name, count.pass, count.fail, 0});
    }
    KeepRunResult(mac, std::move(tests));
}

// The steps depend on their order: the session has to exist before the adapter can be looked up,
// the kind of adapter decides which options are allowed, and the claim must be held before the
// adapter is opened. The refusals come before the adapter is touched.
int Diag(const DiagArgs& args) {
    auto session = DocumentSession::StartOrReport();
    if (!session)
        return command_line::kExitError;
    std::string error;
    int index = -1;
    CNdisAdaper* adapter = session->Adapter(args.adapter, index, error);
    if (!adapter)
        return command_line::ReportProblem(error);
    // Any other adapter of this machine gets the tests its own driver offers.
    if (core::IsHostTestAdapter(*adapter)) {
        // The claim further down is not taken on this path; RunHostDiag gets the session, the
        // adapter and the options, and its result is the exit code.
        HostDiagOptions options;
        options.selected = ParseTests(args.tests, error).value_or(TestSelection{});
        // 0 stands for "until stopped", as it does for ConsoleRunState.
        options.cycles = args.untilStopped ? 0 : args.repeat;
        options.json = args.json;
        options.offline = args.offline;
        options.cable = args.cable;
        return RunHostDiag(*session, *adapter, index, options);
    }
    if (args.offline || args.cable)
        return command_line::ReportProblem(
            "--offline and --cable are for adapters of other makes; adapter " + args.adapter +
            " runs the family's own tests");
    if (!(adapter->m_byFlags & ADAPTER_FLAG_PCI)) {
        // What the inventory knows: no PCI function of the family was matched to it, whether
        // it is another vendor's adapter or its configuration space could not be read.
        char flags[8];
        std::snprintf(flags, sizeof flags, "0x%02X", adapter->m_byFlags);
        return command_line::ReportProblem("adapter " + args.adapter +
                                           " has no VNL4420/4410 PCI function matched to it "
                                           "(flags " +
                                           flags + "); it has no hardware tests");
    }
    // The tests drive the adapter's registers and PHY: two runs at once would spoil each other.
    std::string holder;
    // claim stays in scope until Diag returns, so it covers the tests, closing the adapter and
    // keeping the result. holder is used only to say who has the adapter when the claim fails.
    const auto claim = core::AdapterTestClaim::Take(core::MacText(*adapter), "probix diag", holder);
    if (!claim)
        return command_line::ReportProblem("adapter " + args.adapter + " is being tested by " +
                                           holder + "; try again when it is done");
    CProbix4420Doc& doc = session->Document();
    doc.SetCurrentAdapter(index);
    // With --json the progress lines are not printed as they come, since they would mix with the
    // JSON on standard output; they are still collected and go into the report.
    ConsoleRunState run(doc, args.untilStopped ? 0 : args.repeat, !args.json);
    const auto selected = ParseTests(args.tests, error); // checked as the line was parsed
    for (core::DiagTest test : core::kDiagTests)
        run.Selected(test) = selected && (*selected)[core::DiagTestIndex(test)] ? TRUE : FALSE;
    // The run works on the document's driver and device handles, so these must be copied in before
    // RunHwDiag starts.
    run.m_pDiagDriver = doc.m_pDiagDriver;
    run.m_pAdapter = adapter;
    run.m_hDevInfo = doc.m_hDevInfo;
    adapter->Open(); // as the Diagnostic page does when it becomes active
    // Set before the run starts; EndBusy in ConsoleRunState clears it.
    doc.m_bBusy = TRUE;
    core::DiagOutcome outcome;
    {
        // Lives only in this block, so it is gone before the adapter is closed and the report is
        // written.
        StopSignals stop(&run);
        outcome = core::RunHwDiag(run);
    }
    adapter->Close();
    // Kept before the outcome is looked at, so a run with failures is recorded too.
    KeepResult(run, core::MacText(*adapter));

    const auto summary = run.SummaryLines();
    const std::string verdict = summary.empty() ? std::string() : summary.back();
    if (args.json) {
        nlohmann::json report = {{"adapter", index},
                                 {"cycles", run.Cycles()},
                                 {"progress", run.Progress()},
                                 {"counts", CountsJson(run)},
                                 {"summary", summary},
                                 {"verdict", verdict},
                                 {"device_restarted", outcome.restarted}};
        std::printf("%s\n", JsonText(report).c_str());
    } else {
        for (const TestName& entry : kTestNames) {
            const auto count = run.CountsOf(entry.test);
            std::printf("%-9s pass %d  fail %d\n", entry.name, count.pass, count.fail);
        }
        for (const auto& line : summary)
            std::printf("%s\n", line.c_str());
    }
    // The tests' finding first; a device left without its driver is an error of its own.
    if (outcome.failures > 0)
        return command_line::kExitHardwareErrors;
    // Reached only without test failures. If a run has two failures and the device did not restart
    // either, the exit code is the one for hardware errors.
    if (!outcome.restarted) {
        if (args.json) // the text report has printed the line already
            command_line::ReportProblem(framework::LoadString(IDS_RELOAD_FAILED));
        return command_line::kExitError;
    }
    return command_line::kExitSuccess;
}

} // namespace

std::vector<std::string> CompleteTestList(const std::string& typed) {
    // The names already in the list stay; the one being typed is completed.
    const std::string listed = typed.substr(0, typed.rfind(',') + 1);
    std::vector<std::string> words;
    for (const TestName& entry : kTestNames)
        words.push_back(listed + entry.name);
    return words;
}

// The callback's copy of args keeps the struct alive after this function returns, while CLI11
// still writes into it. exitCode is held by reference and must outlive the parse.
void AddDiagCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<DiagArgs>();
    auto* diag = app.add_subcommand(
        "diag", "run the hardware tests on an adapter: the family's four, or those the driver of "
                "another adapter offers (exit 2 when they find a hardware error, 1 when a test "
                "could not run or the device could not be restarted after them)");
    diag->add_option("ADAPTER", args->adapter, kAdapterHelp)->required();
    diag->add_option("--tests", args->tests, "which tests, comma-separated: " + AllTestNames())
        ->check(CLI::Validator(
            [](const std::string& text) {
                // A CLI11 validator returns an empty string to accept and the error text to
                // refuse.
                std::string error;
                return ParseTests(text, error) ? std::string() : error;
            },
            "LIST"));
    auto* repeat = diag->add_option("--repeat", args->repeat, "run this many cycles (1 or more)")
                       ->check(CLI::Validator(
                           [](const std::string& text) {
                               int count = 0;
                               // 0 is refused here because further in it would mean "until
                               // stopped".
                               return CLI::detail::lexical_cast(text, count) && count >= 1
                                          ? std::string()
                                          : "the count starts at 1 (got " + text + ")";
                           },
                           "N"));
    auto* until = diag->add_flag("--until-stopped", args->untilStopped, "repeat until Ctrl+C");
    // Diag would silently ignore the repeat count if both were given.
    repeat->excludes(until);
    diag->add_flag("--json", args->json, "print the report as JSON");
    diag->add_flag("--offline", args->offline,
                   "also run the tests that take the adapter off the network for a few seconds "
                   "(its addresses and routes are kept)");
    auto* cable = diag->add_flag("--cable", args->cable,
                                 "run the cable test of the adapter's PHY: each pair OK, open or "
                                 "short, and the distance to a fault");
    cable->excludes(until);
    cable->excludes(repeat);
    diag->callback([args, &exitCode] { exitCode = Diag(*args); });
}

} // namespace probix
