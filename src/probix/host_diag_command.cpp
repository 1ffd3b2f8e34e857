/*
 * Runs a host adapter's hardware tests from the command line and blinks its port LED. A plan from
 * core says what the adapter offers; RunHostDiag then either hands over to the cable test or
 * claims the adapter, fills a ConsoleRunState with the chosen tests and lets core run them.
 * Reports merges the plan with the run's counters, and that one list feeds both the stored record
 * and the printed text or JSON. The identify command starts its own session and uses the plan only
 * to learn whether blinking is possible.
 */
#include "probix/host_diag_command.h"

#include "command_line/error_output.h"
#include "command_line/exit_codes.h"
#include "core/adapter_names.h"
#include "core/adapter_test_claim.h"
#include "core/host_diag_run.h"
#include "hardware/linux/diagnostics/cable_test.h"
#include "hardware/linux/diagnostics/port_identify.h"
#include "probix/console_run_state.h"
#include "probix/diag_record.h"
#include "probix/json_output.h"
#include "probix/stop_signals.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

namespace probix {
namespace {

namespace lh = hardware::linuxhost;

// One test as the report and the record give it.
struct TestReport {
    std::string name;
    bool offered = true;
    bool offline = false;
    std::string why; // why it is not offered
    // Both counts stay zero for a test that did not run, which is how KeepResult knows to leave it
    // out.
    int pass = 0;
    int fail = 0;
};

// Call it after the run, as the counts are read from run. Named tests come first, in kTestNames
// order, then the driver's other self-tests. A named test that was not selected is dropped, while
// a selected one that cannot run stays in the list with its reason.
std::vector<TestReport> Reports(const core::HostDiagPlan& plan, ConsoleRunState& run) {
    std::vector<TestReport> reports;
    for (const TestName& entry : kTestNames) {
        if (!run.Selected(entry.test))
            continue;
        const auto& row = plan.tests.rows[core::DiagTestIndex(entry.test)];
        reports.push_back({entry.name, row.runnable, row.offline, row.why,
                           run.PassCount(entry.test), run.FailCount(entry.test)});
    }
    const auto others = run.Others();
    // otherTests holds positions in selfTests, and others is matched to otherTests by order. With
    // otherTests {2, 5}, i = 1 takes the name from selfTests[5] but the counts from others[1].
    for (size_t i = 0; i < plan.tests.otherTests.size(); ++i) {
        const auto& test = plan.tests.offer.selfTests[plan.tests.otherTests[i]];
        TestReport report{test.name, true, test.offline, {}, 0, 0};
        // others may be shorter than the plan's list; a test without an entry keeps 0 and 0.
        if (i < others.size())
            report.pass = others[i].pass, report.fail = others[i].fail;
        reports.push_back(report);
    }
    return reports;
}

void KeepResult(const std::vector<TestReport>& reports, const std::string& mac) {
    std::vector<DiagTestResult> tests;
    for (const TestReport& report : reports)
        if (report.offered && report.pass + report.fail > 0)
            tests.push_back({report.name, report.pass, report.fail, 0});
    // A run that counted nothing, such as one stopped before its first result, stores no record at
    // all.
    if (!tests.empty())
        KeepRunResult(mac, std::move(tests));
}

// A test that could not run is reported as a problem, while a test that ran and found a bad pair
// still prints every pair and returns kExitHardwareErrors.
int CableTest(const std::string& interface, bool json) {
    std::vector<lh::CablePair> pairs;
    const hardware::Outcome ran = core::RunCableTest(interface, pairs);
    if (!ran)
        return command_line::ReportProblem(ran.Text());
    bool fault = false;
    nlohmann::json list = nlohmann::json::array();
    for (const lh::CablePair& pair : pairs) {
        fault = fault || pair.state != lh::CableState::kOk;
        if (json) {
            // nlohmann::json stores a bare char as a number, so the pair is wrapped in a
            // one-character string.
            nlohmann::json entry = {{"pair", std::string(1, pair.pair)},
                                    {"state", lh::CableStateName(pair.state)}};
            // The key is left out when no distance was measured, so readers of the JSON must not
            // expect it in each entry.
            if (pair.faultCentimetres)
                entry["fault_cm"] = *pair.faultCentimetres;
            list.push_back(entry);
        } else {
            std::printf("%s\n", core::CablePairText(pair).c_str());
        }
    }
    if (json)
        std::printf("%s\n", JsonText({{"interface", interface}, {"pairs", list}}).c_str());
    return fault ? command_line::kExitHardwareErrors : command_line::kExitSuccess;
}

} // namespace

// index must be the position of adapter in the document's list: SetCurrentAdapter and the JSON
// "adapter" field go by index, while the plan, the claim and the record go by adapter.
int RunHostDiag(DocumentSession& session, CNdisAdaper& adapter, int index,
                const HostDiagOptions& options) {
    std::string why;
    const auto plan = core::PlanHostDiag(adapter, why);
    if (!plan)
        return command_line::ReportProblem("adapter " + core::InterfaceName(adapter) +
                                           " has no hardware tests: " + why);
    if (options.cable) {
        if (!plan->tests.cable)
            return command_line::ReportProblem(plan->tests.cableWhy);
        return CableTest(plan->interface, options.json);
    }
    std::string holder;
    // Keyed by the MAC text, the same key the record is kept under. The claim is a local of the
    // whole function, so it is held through the run, the record and the printing. holder is read
    // only when the claim is refused.
    const auto claim = core::AdapterTestClaim::Take(core::MacText(adapter), "probix diag", holder);
    if (!claim)
        return command_line::ReportProblem("adapter " + plan->interface + " is being tested by " +
                                           holder + "; try again when it is done");
    CProbix4420Doc& doc = session.Document();
    doc.SetCurrentAdapter(index);
    ConsoleRunState run(doc, options.cycles, !options.json);
    // Each test is written, chosen or not, so nothing depends on the defaults of run.
    // OfflineChosen, the run itself and Reports are all handed run afterwards, so this has to come
    // first.
    for (core::DiagTest test : core::kDiagTests)
        run.Selected(test) = options.selected[core::DiagTestIndex(test)] ? TRUE : FALSE;
    run.m_bOfflineAllowed = options.offline ? TRUE : FALSE;
    // Said at once; the summary names them.
    if (!options.offline && !plan->OfflineChosen(run).empty())
        command_line::ReportProblem("the tests that take " + plan->interface +
                                    " off the network are left out; --offline runs them");
    doc.m_bBusy = TRUE;
    core::DiagOutcome outcome;
    {
        // The block limits stop to the run: it is destroyed before the results are stored and
        // printed.
        StopSignals stop(&run);
        outcome = core::RunHostDiag(run, *plan);
    }
    const auto reports = Reports(*plan, run);
    // Stored before anything is printed, so the record does not depend on the output succeeding.
    KeepResult(reports, core::MacText(adapter));
    const auto summary = run.SummaryLines();
    if (options.json) {
        nlohmann::json tests = nlohmann::json::array();
        for (const TestReport& report : reports) {
            nlohmann::json entry = {{"name", report.name},
                                    {"offered", report.offered},
                                    {"mode", report.offline ? "offline" : "online"},
                                    {"pass", report.pass},
                                    {"fail", report.fail}};
            if (!report.offered)
                entry["why"] = report.why;
            tests.push_back(entry);
        }
        // The verdict is the last summary line; back() must not be called on an empty vector,
        // hence the empty string in that case.
        nlohmann::json report = {{"adapter", index},
                                 {"interface", plan->interface},
                                 {"driver", plan->tests.offer.driver},
                                 {"cycles", run.Cycles()},
                                 {"progress", run.Progress()},
                                 {"tests", tests},
                                 {"link", outcome.link},
                                 {"summary", summary},
                                 {"verdict", summary.empty() ? std::string() : summary.back()},
                                 {"ended", static_cast<std::int64_t>(std::time(nullptr))}};
        std::printf("%s\n", JsonText(report).c_str());
    } else {
        for (const TestReport& report : reports) {
            if (report.offered)
                std::printf("%-9s pass %d  fail %d\n", report.name.c_str(), report.pass,
                            report.fail);
            else
                std::printf("%-9s not offered: %s\n", report.name.c_str(), report.why.c_str());
        }
        if (!outcome.link.empty())
            std::printf("link: %s\n", outcome.link.c_str());
        for (const auto& line : summary)
            std::printf("%s\n", line.c_str());
    }
    // Failures outrank tests that did not run: with 2 failures and notRun set, the result is
    // kExitHardwareErrors, not kExitError.
    if (outcome.failures > 0)
        return command_line::kExitHardwareErrors;
    return outcome.notRun ? command_line::kExitError : command_line::kExitSuccess;
}

void AddIdentifyCommand(CLI::App& app, int& exitCode) {
    struct Args {
        std::string adapter;
        unsigned seconds = 10;
    };
    // Shared with the callback, which runs during parsing, after this function has returned.
    // seconds keeps its 10 when SECONDS is not given.
    auto args = std::make_shared<Args>();
    auto* identify = app.add_subcommand(
        "identify",
        "blink the port's LED of a host adapter so that it can be found (Ctrl+C ends it)");
    identify->add_option("ADAPTER", args->adapter, kAdapterHelp)->required();
    identify->add_option("SECONDS", args->seconds, "how long, 1 to 600 seconds (10)")
        ->check(CLI::Range(1u, lh::kMostIdentifySeconds));
    identify->callback([args, &exitCode] {
        auto session = DocumentSession::StartOrReport();
        int index = -1;
        // A session that did not start and an adapter that was not found both end as null here, so
        // one branch handles them. The session must stay alive while adapter is used.
        CNdisAdaper* adapter = session ? session->AdapterOrReport(args->adapter, index) : nullptr;
        if (!adapter) {
            exitCode = command_line::kExitError;
            return;
        }
        const std::string interface = core::InterfaceName(*adapter);
        std::string why;
        const auto plan = core::PlanHostDiag(*adapter, why);
        // Without a plan the reason is in why; with a plan that cannot blink it is in identifyWhy.
        // The + binds tighter than ?:, so the whole concatenation belongs to the no-plan case.
        if (!plan || !plan->tests.identify) {
            exitCode = command_line::ReportProblem(plan ? plan->tests.identifyWhy
                                                        : "adapter " + args->adapter +
                                                              " cannot be identified: " + why);
            return;
        }
        std::printf("Blinking the LED of %s for %u s (Ctrl+C ends it)...\n", interface.c_str(),
                    args->seconds);
        // Output to a pipe is buffered, so without the flush the notice could appear only after
        // the blinking is over.
        command_line::FlushOutput();
        StopSignals stop; // the blink's request ends on Ctrl+C, and the program ends normally
        const hardware::Outcome blinked = core::IdentifyAdapter(interface, args->seconds);
        exitCode =
            blinked ? command_line::kExitSuccess : command_line::ReportProblem(blinked.Text());
    });
}

} // namespace probix
