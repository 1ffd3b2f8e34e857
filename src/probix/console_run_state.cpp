/*
 * Collects what a test run reports and decides when repetition ends. Progress and the other tests'
 * counts sit behind one mutex and are handed out as copies, so a reader never holds a reference
 * into a vector that is still growing. The cycle counter is atomic and stays outside that lock.
 */
#include "probix/console_run_state.h"

#include "command_line/error_output.h"
#include "core/probix4420_doc.h"

#include <cstdio>

namespace probix {

ConsoleRunState::ConsoleRunState(CProbix4420Doc& document, int cycles, bool printProgress)
    : m_document(document), m_cycleLimit(cycles), m_printProgress(printProgress) {
    m_bRepeat = cycles != 1;
}

void ConsoleRunState::ShowProgress(const std::string& text) {
    {
        std::lock_guard lock(m_mutex);
        m_progress.push_back(text);
    }
    if (m_printProgress) {
        std::printf("%s\n", text.c_str());
        command_line::FlushOutput();
    }
}

// With a limit of 3, the third start clears m_bRepeat and that cycle is the last. A limit of 0 is
// not met, because the count is already 1 at the first comparison.
void ConsoleRunState::CycleStarted() {
    // The last cycle wanted turns repetition off.
    if (++m_cyclesStarted == m_cycleLimit)
        m_bRepeat = FALSE;
}

void ConsoleRunState::EndBusy() {
    m_document.m_bBusy = FALSE;
}

std::vector<std::string> ConsoleRunState::Progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

void ConsoleRunState::OtherCounted(size_t index, const core::OtherTestCount& count) {
    std::lock_guard lock(m_mutex);
    // Counting index 2 first makes three entries, with 0 and 1 at their defaults until they are
    // counted. A later count for the same index replaces the earlier one.
    if (m_others.size() <= index)
        m_others.resize(index + 1);
    m_others[index] = count;
}

std::vector<std::string> ConsoleRunState::SummaryLines() const {
    const std::string summary = Summary();
    std::vector<std::string> lines;
    size_t start = 0;
    // A closing "\r\n" adds no empty line: for "a\r\n" the first pass moves start to 3, the size,
    // and the loop ends. Diag relies on this when it takes the last line as the verdict.
    while (start < summary.size()) {
        size_t end = summary.find("\r\n", start);
        if (end == std::string::npos)
            end = summary.size();
        lines.push_back(summary.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<core::OtherTestCount> ConsoleRunState::Others() const {
    std::lock_guard lock(m_mutex);
    return m_others;
}

ConsoleRunState::Counts ConsoleRunState::CountsOf(core::DiagTest test) {
    return {PassCount(test), FailCount(test)};
}

} // namespace probix
