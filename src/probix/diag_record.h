// The last result of probix diag for each adapter and test, kept in the machine folder so that
// probix export can report it between runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace probix {

struct DiagTestResult {
    std::string test; // as --tests names it
    int pass = 0;
    int fail = 0;
    std::int64_t endedUnixSeconds = 0;
};

// By MAC address ("00:1D:9A:44:20:01"), the tests of the adapter's last run.
using DiagResults = std::map<std::string, std::vector<DiagTestResult>>;

// What the machine folder keeps; nothing when there is no record or it cannot be read.
DiagResults ReadDiagResults();
// Replaces the adapter's record with this run's tests. False, with the reason, when the record
// could not be written.
bool KeepDiagResult(const std::string& mac, const std::vector<DiagTestResult>& tests,
                    std::string& error);
// KeepDiagResult for a run that ended now; a record that cannot be written is said on standard
// error, and the run's own verdict stands.
void KeepRunResult(const std::string& mac, std::vector<DiagTestResult> tests);

} // namespace probix
