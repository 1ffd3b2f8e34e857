/*
 * Collects what a diagnostic run reports so that the command can read it afterwards: progress
 * lines and counts go in under one mutex and come out as copies, while ClearSummary counts the
 * cycles and ends the repetition.
 */
#include "cli/console_run_state.h"

#include "shell/probix4420_doc.h"

#include <cstdio>

namespace cli {

ConsoleRunState::ConsoleRunState(CProbix4420Doc& document, int cycles, bool printProgress)
    : m_document(document), m_cycleLimit(cycles), m_printProgress(printProgress) {
    // Any count but 1 starts with repetition on, also the 0 that Diag passes for --until-stopped;
    // with 3, ClearSummary turns it off as the third cycle begins.
    m_bRepeat = cycles != 1;
}

void ConsoleRunState::ShowProgress(const std::string& text) {
    {
        std::lock_guard lock(m_mutex);
        m_progress.push_back(text);
    }
    if (m_printProgress) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
}

void ConsoleRunState::ClearSummary() {
    // Each cycle begins here: the last one wanted turns repetition off.
    if (++m_cyclesStarted == m_cycleLimit)
        m_bRepeat = FALSE;
    CDiagRunState::ClearSummary();
}

void ConsoleRunState::EndBusy() {
    m_document.m_bBusy = FALSE;
}

void ConsoleRunState::SetCountField(int id, int value) {
    std::lock_guard lock(m_mutex);
    m_counts[id] = value;
}

void ConsoleRunState::EnableButton(int, BOOL) {}

std::vector<std::string> ConsoleRunState::Progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

std::map<int, int> ConsoleRunState::Counts() const {
    std::lock_guard lock(m_mutex);
    return m_counts;
}

} // namespace cli
