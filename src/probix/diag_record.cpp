/*
 * Keeps one JSON file in the machine folder, an object with a list of test results under each MAC
 * address. Writing goes from KeepRunResult, which stamps the time, to KeepDiagResult, which merges
 * the run into what ReadDiagResults finds and replaces the file. Reading is tolerant: entries of
 * the wrong shape are skipped, and an unreadable file counts as no record.
 */
#include "probix/diag_record.h"

#include "command_line/error_output.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/shared_file.h"
#include "probix/json_output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace probix {
namespace {

// A record of a few adapters is a few kilobytes; anything far larger is not ours.
constexpr size_t kMostRecordBytes = 1 << 20;
// Applied on reading, so an overlong list in the file is cut to its first 16 usable entries.
constexpr size_t kMostTestsPerAdapter = 16;

std::filesystem::path RecordFile() {
    return platform::MachineFolder() / "diag-results.json";
}

// Text that was not read whole is dropped, so the parser is not given a cut-off record.
std::string ReadBounded(const std::filesystem::path& file) {
    const int fd = platform::OpenPrivateFile(file, O_RDONLY);
    if (fd < 0)
        return {};
    std::string text;
    const bool whole = platform::ReadWholeFile(fd, text, kMostRecordBytes);
    close(fd);
    return whole ? text : std::string();
}

// The keys must match those ReadDiagResults looks up.
nlohmann::json ToJson(const std::vector<DiagTestResult>& tests) {
    nlohmann::json list = nlohmann::json::array();
    for (const DiagTestResult& test : tests)
        list.push_back({{"test", test.test},
                        {"pass", test.pass},
                        {"fail", test.fail},
                        {"ended", test.endedUnixSeconds}});
    return list;
}

} // namespace

DiagResults ReadDiagResults() {
    DiagResults results;
    const nlohmann::json record =
        nlohmann::json::parse(ReadBounded(RecordFile()), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, text that does not parse gives a discarded value, which is not an
    // object and ends here.
    if (!record.is_object())
        return results;
    for (const auto& [mac, tests] : record.items()) {
        if (!tests.is_array())
            continue;
        auto& kept = results[mac];
        for (const auto& test : tests) {
            if (kept.size() >= kMostTestsPerAdapter)
                break;
            // value() throws on anything but an object, so is_object has to be tested first.
            if (!test.is_object() || !test.value("test", nlohmann::json()).is_string())
                continue;
            DiagTestResult result;
            result.test = test["test"].get<std::string>();
            // The first entry for a test wins; later duplicates are skipped.
            const bool seen = std::any_of(kept.begin(), kept.end(), [&](const auto& other) {
                return other.test == result.test;
            });
            if (seen)
                continue;
            // A missing key, a string or a fraction such as 1.5 counts as 0.
            const auto number = [&](const char* key) {
                const auto& value = test.value(key, nlohmann::json());
                return value.is_number_integer() ? value.get<std::int64_t>() : 0;
            };
            result.pass = static_cast<int>(number("pass"));
            result.fail = static_cast<int>(number("fail"));
            result.endedUnixSeconds = number("ended");
            kept.push_back(result);
        }
    }
    return results;
}

bool KeepDiagResult(const std::string& mac, const std::vector<DiagTestResult>& tests,
                    std::string& error) {
    const std::filesystem::path file = RecordFile();
    // Held across reading, merging and replacing. Otherwise two runs on different adapters could
    // both read the old record, and the later write would lose the other's result.
    platform::SharedFileLock lock(file);
    if (!lock.Held()) {
        error = platform::NumberedErrorText(lock.Error(), platform::DescribeError(lock.Error()));
        return false;
    }
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [kept, keptTests] : ReadDiagResults())
        record[kept] = ToJson(keptTests);
    // Replaces the adapter's whole list: after a run with --tests link, earlier results for its
    // other tests are gone.
    record[mac] = ToJson(tests);
    if (const DWORD code =
            platform::ReplaceFileDurably(file, JsonText(record) + "\n", 0, nullptr)) {
        error = platform::NumberedErrorText(code, platform::DescribeError(code));
        return false;
    }
    return true;
}

void KeepRunResult(const std::string& mac, std::vector<DiagTestResult> tests) {
    // Taken once, so the tests of one run share the same time.
    const std::int64_t ended = std::time(nullptr);
    for (DiagTestResult& test : tests)
        test.endedUnixSeconds = ended;
    std::string error;
    if (!KeepDiagResult(mac, tests, error))
        command_line::ReportProblem("the result was not kept for probix export: " + error);
}

} // namespace probix
