// What a test run shares with whoever shows it (the Diagnostic page, or the console): the
// selection, the stop request, the counters and the operations the engine calls. The members
// cross threads, so they are atomics.
#pragma once

#include "driver_channels/hw_access.h"
#include "driver_channels/ndis_adapter.h"

#include "platform/setup/device_installation.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace core {

// The four hardware tests, in the order a cycle runs them.
enum class DiagTest { kRegister, kEeprom, kLoopback, kLink };
inline constexpr std::array<DiagTest, 4> kDiagTests = {DiagTest::kRegister, DiagTest::kEeprom,
                                                       DiagTest::kLoopback, DiagTest::kLink};

constexpr size_t DiagTestIndex(DiagTest test) {
    return static_cast<size_t>(test);
}

// What a run found, returned to whoever ran it.
struct DiagOutcome {
    int failures = 0;          // failed register, EEPROM and loopback tests
    bool cableProblem = false; // the last link test found no link
    bool restarted = false;    // the device was restarted after the run
    bool notRun = false;       // a chosen test could not run (a host adapter's driver refused)
    std::string link;          // what the last link test found, on a host adapter
};

// One of a host driver's own tests beyond the four, with its counts.
struct OtherTestCount {
    std::string name;
    int pass = 0;
    int fail = 0;
};

} // namespace core

class CDiagRunState {
public:
    virtual ~CDiagRunState() = default;

    // Puts a text into the summary box without changing m_strSummary.
    virtual void ShowProgress(const std::string& text) = 0;
    // m_strSummary becomes "%s%s\r\n" of the old summary and the text, and is shown.
    virtual void AppendSummary(const std::string& text);
    // Empties the summary and the box.
    virtual void ClearSummary();
    // Clears the document's busy mark.
    virtual void EndBusy() = 0;
    // A cycle of the selected tests begins.
    virtual void CycleStarted() {}
    // A test was counted: its pass and fail counts now.
    virtual void Counted(core::DiagTest test, int pass, int fail) = 0;
    // The tests are over and the device restarted, or not: whoever shows the run gives its
    // controls back before the verdict comes.
    virtual void RunEnding() = 0;
    // A host adapter's run: one of the driver's other tests was counted (by its place in the
    // plan's list), and how far the cycle is (tests done of tests chosen).
    virtual void OtherCounted(size_t, const core::OtherTestCount&) {}
    virtual void Progressed(int /*done*/, int /*chosen*/) {}

    std::string Summary() const;

    std::atomic<BOOL>& Selected(core::DiagTest test) {
        return m_bTestSelected[core::DiagTestIndex(test)];
    }
    const std::atomic<BOOL>& Selected(core::DiagTest test) const {
        return m_bTestSelected[core::DiagTestIndex(test)];
    }
    std::atomic<int>& PassCount(core::DiagTest test) { return m_nPass[core::DiagTestIndex(test)]; }
    std::atomic<int>& FailCount(core::DiagTest test) { return m_nFail[core::DiagTestIndex(test)]; }

    std::atomic<BOOL> m_bRepeat{FALSE};
    // A host adapter's run: tests that take it off the network are allowed (the user agreed).
    std::atomic<BOOL> m_bOfflineAllowed{FALSE};
    std::atomic<BOOL> m_bStopRequested{FALSE};
    std::atomic<std::thread*> m_pThread{nullptr};
    CHwAccess* m_pDiagDriver = nullptr;
    CNdisAdaper* m_pAdapter = nullptr;
    HDEVINFO m_hDevInfo = INVALID_HANDLE_VALUE; // the document's device information set

protected:
    // Shows the summary's new text; called on the engine's thread.
    virtual void ShowSummary(const std::string& text) = 0;

private:
    std::array<std::atomic<BOOL>, core::kDiagTests.size()> m_bTestSelected{TRUE, TRUE, TRUE, TRUE};
    std::array<std::atomic<int>, core::kDiagTests.size()> m_nPass{};
    std::array<std::atomic<int>, core::kDiagTests.size()> m_nFail{};
    mutable std::mutex m_summaryMutex;
    std::string m_strSummary;
};
