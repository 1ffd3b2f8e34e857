/*
 * Runs the chosen hardware tests on one adapter and turns their outcome into a report and an exit
 * code. AddDiagCommand binds the options to a shared DiagArgs, and its callback hands them to Diag
 * once the line is parsed. Diag starts a document session, fills a ConsoleRunState, and joins the
 * diagnostic thread before it reads the results back from that state. Verdict and restart failure
 * are recognised by comparing summary lines with the string table, so both sides must keep the
 * same wording.
 */
#include "cli/diag_command.h"

#include "cli/console_run_state.h"
#include "cli/document_session.h"
#include "cli/stop_signals.h"
#include "command_line/error_output.h"
#include "diag/diag_strings.h"
#include "diag/hw_diag_thread.h"
#include "framework/string_table.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>

namespace cli {
namespace {

struct DiagArgs {
    std::string adapter;
    // Names each test that SelectTests knows, so a run without --tests does all four.
    std::string tests = "register,eeprom,loopback,link";
    int repeat = 1;
    bool untilStopped = false;
    bool json = false;
};


// Clears the four flags first, so that the list alone decides what runs. Empty items are passed
// over ("link,,eeprom" selects two tests), but names are compared whole and untrimmed, so "link,
// eeprom" is refused for its space. When it returns false, the flags of the names before the bad
// one are already set.
bool SelectTests(const std::string& list, ConsoleRunState& run, std::string& error) {
    run.m_bTestRegister = run.m_bTestEeprom = run.m_bTestLoopback = run.m_bTestLink = FALSE;
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item == "register")
            run.m_bTestRegister = TRUE;
        else if (item == "eeprom")
            run.m_bTestEeprom = TRUE;
        else if (item == "loopback")
            run.m_bTestLoopback = TRUE;
        else if (item == "link")
            run.m_bTestLink = TRUE;
        else if (!item.empty()) {
            error = "no test is called " + item + " (register, eeprom, loopback, link)";
            return false;
        }
    }
    return true;
}

nlohmann::json CountsJson(const std::map<int, int>& counts) {
    // An id the run never reported has no entry and counts as 0, so the report has the same shape
    // whichever tests were selected.
    auto count = [&](int id) {
        auto it = counts.find(id);
        return it == counts.end() ? 0 : it->second;
    };
    return {{"register", {{"pass", count(IDC_REGISTER_PASS)}, {"fail", count(IDC_REGISTER_FAIL)}}},
            {"eeprom", {{"pass", count(IDC_EEPROM_PASS)}, {"fail", count(IDC_EEPROM_FAIL)}}},
            {"loopback", {{"pass", count(IDC_LOOPBACK_PASS)}, {"fail", count(IDC_LOOPBACK_FAIL)}}},
            {"link", {{"pass", count(IDC_LINK_PASS)}, {"fail", count(IDC_LINK_FAIL)}}}};
}

// Splits at CR LF and keeps a last line that has no ending. A closing CR LF adds no empty line:
// "a\r\nb\r\n" gives "a" and "b", which lets Diag take the last element as the verdict.
std::vector<std::string> Lines(const std::string& summary) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < summary.size()) {
        size_t end = summary.find("\r\n", start);
        if (end == std::string::npos)
            end = summary.size();
        lines.push_back(summary.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

int Diag(const DiagArgs& args) {
    auto session = DocumentSession::StartOrReport();
    if (!session)
        return 1;
    std::string error;
    int index = -1;
    CNdisAdaper* adapter = session->Adapter(args.adapter, index, error);
    if (adapter && !(adapter->m_byFlags & ADAPTER_FLAG_PCI)) {
        // What the inventory knows: no PCI function of the family was matched to it, whether
        // it is another vendor's adapter or its configuration space could not be read.
        char flags[8];
        std::snprintf(flags, sizeof flags, "0x%02X", adapter->m_byFlags);
        error = "adapter " + args.adapter +
                " has no VNL4420/4410 PCI function matched to it (flags " + flags +
                "); it has no hardware tests";
    }
    if (!adapter || !(adapter->m_byFlags & ADAPTER_FLAG_PCI))
        return command_line::ReportProblem(error);
    CProbix4420Doc& doc = session->Document();
    doc.SetCurrentAdapter(index);
    // A limit of 0 stands for no limit. Progress is printed only without --json, as standard
    // output must then hold nothing but the JSON document.
    ConsoleRunState run(doc, args.untilStopped ? 0 : args.repeat, !args.json);
    if (!SelectTests(args.tests, run, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    run.m_pDiagDriver = doc.m_pDiagDriver;
    run.m_pAdapter = adapter;
    run.m_hDevInfo = doc.m_hDevInfo;
    adapter->Open(); // as the Diagnostic page does when it becomes active
    // Set before the thread starts: set later, it could overwrite the FALSE that the run's EndBusy
    // stores, and the document would stay busy.
    doc.m_bBusy = TRUE;
    {
        // The signal handler is given the run for as long as the thread works on it; run is
        // declared outside this block and so outlives both.
        StopSignals stop(&run);
        StartHwDiagThread(run)->join();
    }
    adapter->Close();

    const auto summary = Lines(run.Summary());
    // The last summary line is the verdict, and only the exact no-errors text passes; any other
    // wording gives the hardware error exit code.
    const std::string verdict = summary.empty() ? std::string() : summary.back();
    const bool hardwareErrors = verdict != framework::LoadString(IDS_NO_ERRORS);
    // The reload failure may stand anywhere in the summary, so the whole of it is searched, not
    // just the verdict.
    const bool restarted = std::find(summary.begin(), summary.end(),
                                     framework::LoadString(IDS_RELOAD_FAILED)) == summary.end();
    if (args.json) {
        nlohmann::json report = {{"adapter", index},
                                 {"cycles", run.Cycles()},
                                 {"progress", run.Progress()},
                                 {"counts", CountsJson(run.Counts())},
                                 {"summary", summary},
                                 {"verdict", verdict},
                                 {"device_restarted", restarted}};
        std::printf("%s\n", report.dump(2).c_str());
    } else {
        const auto counts = CountsJson(run.Counts());
        for (const char* test : {"register", "eeprom", "loopback", "link"})
            std::printf("%-9s pass %d  fail %d\n", test, counts[test]["pass"].get<int>(),
                        counts[test]["fail"].get<int>());
        for (const auto& line : summary)
            std::printf("%s\n", line.c_str());
    }
    // The tests' finding first; a device left without its driver is an error of its own.
    if (hardwareErrors)
        return command_line::kExitHardwareErrors;
    if (!restarted) {
        if (args.json) // the text report has printed the line already
            std::fprintf(stderr, "%s\n", framework::LoadString(IDS_RELOAD_FAILED).c_str());
        return command_line::kExitError;
    }
    return command_line::kExitSuccess;
}

} // namespace

void AddDiagCommand(CLI::App& app, int& exitCode) {
    // The options write into this object during parsing, after this function has returned; the
    // callback's copy of the pointer keeps it alive until then. exitCode is held by reference and
    // must outlive the parse as well.
    auto args = std::make_shared<DiagArgs>();
    auto* diag = app.add_subcommand(
        "diag", "run the hardware tests on a VNL4420/4410 adapter (exit 2 when they find a "
                "hardware error, 1 when the device could not be restarted after them)");
    diag->add_option("ADAPTER", args->adapter, "the adapter's index in probix list")->required();
    diag->add_option("--tests", args->tests,
                     "which tests, comma-separated: register,eeprom,loopback,link");
    auto* repeat = diag->add_option("--repeat", args->repeat, "run this many cycles (1 or more)")
                       ->check(CLI::Validator(
                           [](const std::string& text) {
                               // An empty string accepts the value. 0 has to be refused here,
                               // because ConsoleRunState would take it as a run without end.
                               int count = 0;
                               return CLI::detail::lexical_cast(text, count) && count >= 1
                                          ? std::string()
                                          : "the count starts at 1 (got " + text + ")";
                           },
                           "N"));
    auto* until = diag->add_flag("--until-stopped", args->untilStopped, "repeat until Ctrl+C");
    // Diag ignores the count when untilStopped is set, so giving both is refused rather than
    // dropping one silently.
    repeat->excludes(until);
    diag->add_flag("--json", args->json, "print the report as JSON");
    diag->callback([args, &exitCode] { exitCode = Diag(*args); });
}

} // namespace cli
