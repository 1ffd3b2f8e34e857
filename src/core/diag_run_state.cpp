/*
 * Keeps the summary under its mutex and gives ShowSummary a copy after the lock is released, so an
 * override may call Summary() without a deadlock.
 */
#include "core/diag_run_state.h"

void CDiagRunState::AppendSummary(const std::string& text) {
    std::string summary;
    {
        std::lock_guard lock(m_summaryMutex);
        m_strSummary += text + "\r\n";
        summary = m_strSummary;
    }
    ShowSummary(summary);
}

void CDiagRunState::ClearSummary() {
    {
        std::lock_guard lock(m_summaryMutex);
        m_strSummary.clear();
    }
    ShowSummary({});
}

std::string CDiagRunState::Summary() const {
    std::lock_guard lock(m_summaryMutex);
    return m_strSummary;
}
