// The test run state of probix diag: progress goes to standard output as it comes, counts and
// the summary are kept for the report at the end.
#pragma once

#include "core/diag_run_state.h"

#include <mutex>
#include <string>
#include <vector>

class CProbix4420Doc;

namespace probix {

class ConsoleRunState : public CDiagRunState {
public:
    // cycles: how many cycles to run; 0 runs until stopped.
    ConsoleRunState(CProbix4420Doc& document, int cycles, bool printProgress);

    // A test's pass and fail counts.
    struct Counts {
        int pass = 0;
        int fail = 0;
    };

    void ShowProgress(const std::string& text) override;
    void CycleStarted() override;
    void EndBusy() override;
    // The counts live in the run state; the report reads them at the end.
    void Counted(core::DiagTest, int, int) override {}
    void RunEnding() override {}

    void OtherCounted(size_t index, const core::OtherTestCount& count) override;

    std::vector<std::string> Progress() const;
    // The summary, line by line.
    std::vector<std::string> SummaryLines() const;
    // A host adapter's other tests as last counted, in the plan's order (those never counted
    // are missing).
    std::vector<core::OtherTestCount> Others() const;
    Counts CountsOf(core::DiagTest test);
    int Cycles() const { return m_cyclesStarted; }

protected:
    void ShowSummary(const std::string&) override {}

private:
    CProbix4420Doc& m_document;
    const int m_cycleLimit;
    const bool m_printProgress;
    std::atomic<int> m_cyclesStarted{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_progress;
    std::vector<core::OtherTestCount> m_others;
};

} // namespace probix
