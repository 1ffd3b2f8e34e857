/*
 * These tests run the hardware diagnostics against a simulated adapter and check progress,
 * verdicts, trace and cleanup. The fixture opens the first adapter and hands it to a recording run
 * state, which the engine calls from a worker thread. RunTests starts that worker and handles GUI
 * events until the busy flag falls; the tests that stop a repeated run start the thread
 * themselves. Recorded data is shared between the threads, so it is guarded by a mutex or atomic
 * while a run goes on and read freely once the worker is joined.
 */
#include "core/diag_strings.h"
#include "core/hw_diag_thread.h"
#include "core/probix4420_doc.h"
#include "drivers/request_log.h"
#include "framework/core/app_quit.h"
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "support/lab_fixture.h"
#include "support/message_box_recorder.h"

#include <QTest>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using hardware::sim::LabFault;

// The run state as a test sees it: everything the engine shows, recorded.
class RecordingRunState : public CDiagRunState {
public:
    // Holds the document by reference, because EndBusy clears its busy flag; the document must
    // outlive this object.
    explicit RecordingRunState(CProbix4420Doc& doc) : m_doc(doc) {}

    void ShowProgress(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        progress.push_back(text);
    }
    // The count rises and the waiters wake under the same mutex that WaitForCycle holds while it
    // tests the count, so a cycle cannot slip by between its test and its wait.
    void CycleStarted() override {
        std::lock_guard lock(m_mutex);
        ++cycles;
        m_cycleStarted.notify_all();
    }
    // Clearing the flag is what lets RunTests stop waiting, and it happens before the counter
    // rises. The counter is therefore checked only after the worker has been joined.
    void EndBusy() override {
        m_doc.m_bBusy = FALSE;
        ++endBusyCalls;
    }
    // The engine passes running totals, so a new pair replaces the old one and is not added to it.
    void Counted(core::DiagTest test, int pass, int fail) override {
        std::lock_guard lock(m_mutex);
        counts[test] = {pass, fail};
    }
    void RunEnding() override { ++runEndings; }
    // Waits for at least this many cycles and returns at once if they have already begun. The
    // number includes cycles of earlier runs on the same object, since nothing resets it.
    void WaitForCycle(int count) {
        std::unique_lock lock(m_mutex);
        m_cycleStarted.wait(lock, [&] { return cycles >= count; });
    }

    std::vector<std::string> progress;
    std::map<core::DiagTest, std::pair<int, int>> counts; // pass, fail
    int cycles = 0;
    // These two are raised without the mutex, hence atomic.
    std::atomic<int> endBusyCalls{0};
    std::atomic<int> runEndings{0};

protected:
    // Nothing to show here: the tests read the text through Summary() instead.
    void ShowSummary(const std::string&) override {}

private:
    CProbix4420Doc& m_doc;
    std::mutex m_mutex;
    std::condition_variable m_cycleStarted;
};

class EngineTest : public testsupport::LabTest {
protected:
    void SetUp() override {
        LabTest::SetUp();
        core::AddDiagStrings(); // as each program does in its main
        framework::ClearQuitRequest();
        m_doc = std::make_unique<CProbix4420Doc>();
        ASSERT_FALSE(m_doc->m_Adapters.empty());
        m_adapter = m_doc->m_Adapters[0];
        m_doc->SetCurrentAdapter(0);
        m_adapter->Open();
        m_run = std::make_unique<RecordingRunState>(*m_doc);
        // The run state borrows the driver, the adapter and the device list from the document, so
        // the document has to exist and the adapter has to be open before a run starts.
        m_run->m_pDiagDriver = m_doc->m_pDiagDriver;
        m_run->m_pAdapter = m_adapter;
        m_run->m_hDevInfo = m_doc->m_hDevInfo;
        // Trace lines can come from the worker while the test thread runs, so they are gathered
        // under a mutex of their own.
        platform::SetTraceCapture([this](const std::string& line) {
            std::lock_guard lock(m_traceMutex);
            m_trace += line;
        });
    }
    void TearDown() override {
        // The capture is dropped first because it refers to this fixture, and closing the adapter
        // or the document could still trace.
        platform::SetTraceCapture({});
        m_adapter->Close();
        m_doc->OnCloseDocument();
    }
    // Runs on a thread of its own, as the page does, and waits for the thread while the GUI
    // thread goes on handling events (a message box of the run waits for it).
    core::DiagOutcome RunTests() {
        // Must be set before the worker starts. Set afterwards, it could overwrite the clearing
        // done by a quick run, and the wait below would last its full 60 seconds.
        m_doc->m_bBusy = TRUE;
        core::DiagOutcome outcome;
        std::thread worker([&] { outcome = core::RunHwDiag(*m_run); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_doc->m_bBusy; }, 60000));
        // The flag falls while RunHwDiag is still on its way out, so outcome is complete only
        // after the join.
        worker.join();
        return outcome;
    }
    void Select(bool reg, bool eeprom, bool loopback, bool link) {
        m_run->Selected(core::DiagTest::kRegister) = reg;
        m_run->Selected(core::DiagTest::kEeprom) = eeprom;
        m_run->Selected(core::DiagTest::kLoopback) = loopback;
        m_run->Selected(core::DiagTest::kLink) = link;
    }
    std::string Trace() {
        std::lock_guard lock(m_traceMutex);
        return m_trace;
    }
    // Expects exactly one end of a run, so a test that makes several runs must set both counters
    // back to 0 before each.
    void ExpectRunEnded() {
        EXPECT_EQ(m_run->endBusyCalls, 1);
        EXPECT_FALSE(m_doc->m_bBusy);
        EXPECT_EQ(m_run->m_pThread.load(), nullptr);
        EXPECT_EQ(m_run->runEndings, 1) << "the controls are given back once";
    }

    std::unique_ptr<CProbix4420Doc> m_doc;
    CNdisAdaper* m_adapter = nullptr;
    std::unique_ptr<RecordingRunState> m_run;
    std::mutex m_traceMutex;
    std::string m_trace;
};

TEST_F(EngineTest, ACleanRunOfAllFourTests) {
    const core::DiagOutcome outcome = RunTests();
    EXPECT_EQ(m_run->progress,
              (std::vector<std::string>{"Testing on Register Access.  Please wait...",
                                        "Testing on EEPROM Access.  Please wait...",
                                        "Testing on Loopback.  Please wait...",
                                        "Testing on Link.  Please wait...",
                                        "Reloading driver.  Please wait..."}));
    // A pass count of 1 and a fail count of 0 also prove that the test ran, since a missing entry
    // would read as 0 and 0.
    for (core::DiagTest test : core::kDiagTests)
        EXPECT_EQ(m_run->counts[test], std::make_pair(1, 0)) << core::DiagTestIndex(test);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_FALSE(outcome.cableProblem);
    EXPECT_TRUE(outcome.restarted);
    EXPECT_EQ(m_run->Summary(), "No hardware errors occur.\r\n");
    ExpectRunEnded();
    const std::string trace = Trace();
    // Searching backwards from position 0 can match only at the very start, so this line must open
    // the trace.
    EXPECT_EQ(trace.rfind("*****************Enter HwDiagThread******\n", 0), 0u);
    EXPECT_NE(trace.find("+NwayCompleted+\n"), std::string::npos);
    EXPECT_NE(trace.find("**Get Link result**\n"), std::string::npos);
    EXPECT_NE(trace.find("Leave HwDiagThread****************************\n"), std::string::npos);
    EXPECT_NE(m_adapter->m_hDevice, INVALID_HANDLE_VALUE)
        << "the channel is open again after the restart";
}

TEST_F(EngineTest, VerdictsByTheFailuresOfTheRun) {
    struct Case {
        std::set<LabFault> faults;
        bool cableOut;
        std::string summary;
        int failures;
    };
    // One failure gives the singular sentence and two give the plural. An unplugged cable adds its
    // own line but counts as no failure, so the summary still ends without a hardware error.
    const Case cases[] = {
        {{LabFault::Register, LabFault::Eeprom},
         false,
         "Fail to access registers.\r\nFail to read or write on the EEPROM.\r\nHardware errors "
         "occur, try again "
         "please.\r\n",
         2},
        {{}, true, "The cable may not be plugged properly.\r\nNo hardware errors occur.\r\n", 0},
        {{LabFault::LoopbackChanged},
         false,
         "Fail to perform lookback action.\r\nAn hardware error occurs, try again please.\r\n",
         1},
        {{LabFault::LoopbackLost},
         false,
         "Fail to perform lookback action.\r\nAn hardware error occurs, try again please.\r\n",
         1},
    };
    for (const auto& c : cases) {
        // Each case sets both the faults and the cable, so nothing of the case before carries
        // over.
        ChangeDevice(testsupport::kFirstMac, [&](auto& d) {
            d.faults = c.faults;
            d.cablePlugged = !c.cableOut;
        });
        m_run->endBusyCalls = 0;
        m_run->runEndings = 0;
        const core::DiagOutcome outcome = RunTests();
        EXPECT_EQ(m_run->Summary(), c.summary);
        EXPECT_EQ(outcome.failures, c.failures);
        EXPECT_EQ(outcome.cableProblem, c.cableOut);
        EXPECT_TRUE(outcome.restarted);
        ExpectRunEnded();
    }
    // Of the four cases, the changed frame and the lost frame each fail the loopback test, which
    // makes 2.
    EXPECT_EQ(m_run->counts[core::DiagTest::kLoopback].second, 2)
        << "counters keep counting across runs";
}

TEST_F(EngineTest, TheLoopbackTestRestoresThePacketFilterAndCancelsALostFrame) {
    ASSERT_TRUE(m_adapter->SetPacketFilter(0x0B));
    ChangeDevice(testsupport::kFirstMac,
                 [](auto& d) { d.faults = {hardware::sim::LabFault::LoopbackLost}; });
    // The log is kept only from here on, after the filter 0x0B was set above, so that first
    // request is not among the entries.
    drivers::RequestLogOf(protocol::kPacketServiceName).Keep();
    Select(false, false, true, false);
    RunTests();
    std::vector<DWORD> filtersSet;
    // In a set request the value starts at byte 8, after the OID and the length, four bytes each.
    // Its low two bytes are joined with the low one first, so 0B 00 reads as 0x0B; 12 bytes is the
    // shortest request with a whole four-byte value.
    for (const auto& entry : drivers::RequestLogOf(protocol::kPacketServiceName).Entries())
        if (entry.code == IOCTL_PACKET_SET_OID && entry.input.size() >= 12)
            filtersSet.push_back(entry.input[8] | (entry.input[9] << 8));
    EXPECT_EQ(filtersSet, (std::vector<DWORD>{0x08, 0x0B}))
        << "broadcast for the test, then the saved filter";
    EXPECT_EQ(m_run->counts[core::DiagTest::kLoopback].second, 1);
}

TEST_F(EngineTest, NoTestFrameLeavesWhenThePhyRefusedTheLoopback) {
    ChangeDevice(testsupport::kFirstMac,
                 [](auto& d) { d.faults = {hardware::sim::LabFault::PhyWrite}; });
    drivers::RequestLogOf(protocol::kPacketServiceName).Keep();
    Select(false, false, true, false);
    RunTests();
    // A write request to the packet driver is a frame being sent. Without loopback in the PHY it
    // would reach the network, so the test has to fail before it sends.
    for (const auto& entry : drivers::RequestLogOf(protocol::kPacketServiceName).Entries())
        EXPECT_NE(entry.kind, drivers::LoggedRequest::Kind::Write) << "a frame went out";
    EXPECT_EQ(m_run->counts[core::DiagTest::kLoopback].second, 1);
}

TEST_F(EngineTest, StopDuringRepeatedCyclesStillRestartsTheDevice) {
    m_run->m_bRepeat = TRUE;
    m_doc->m_bBusy = TRUE;
    // Started directly, because RunTests would block this thread, which has to set the stop
    // request. The joins below handle no events, so this way suits only runs that show no message
    // box.
    auto worker = core::StartHwDiagThread(*m_run);
    m_run->WaitForCycle(3);
    m_run->m_bStopRequested = TRUE; // Stop Test, from this thread
    worker->join();
    EXPECT_GE(m_run->cycles, 3);
    EXPECT_EQ(m_run->progress.back(), "Reloading driver.  Please wait...");
    // The last 27 characters are the 25 of the sentence plus the carriage return and line feed.
    // What stands before them is not checked.
    EXPECT_EQ(m_run->Summary().substr(m_run->Summary().size() - 27),
              "No hardware errors occur.\r\n");
    ExpectRunEnded();
}

TEST_F(EngineTest, NoTestSelected) {
    Select(false, false, false, false);
    RunTests();
    EXPECT_EQ(m_run->progress, std::vector<std::string>{"Reloading driver.  Please wait..."});
    EXPECT_EQ(m_run->Summary(), "No hardware errors occur.\r\n");
    EXPECT_EQ(m_run->cycles, 1);

    m_run->m_bRepeat = TRUE; // empty cycles follow one another until stopped
    m_doc->m_bBusy = TRUE;
    auto worker = core::StartHwDiagThread(*m_run);
    // The run above already counted one cycle, so the repeated run gets here after 99 of its own.
    m_run->WaitForCycle(100);
    m_run->m_bStopRequested = TRUE;
    worker->join();
    // One reload line from each of the two runs: empty cycles report no progress, and the restart
    // comes once per run, not once per cycle.
    EXPECT_EQ(m_run->progress.size(), 2u);
}

TEST_F(EngineTest, AFailedRestartStillEndsTheRun) {
    ChangeDevice(testsupport::kFirstMac,
                 [](auto& d) { d.faults = {hardware::sim::LabFault::RestartCall}; });
    testsupport::MessageBoxRecorder boxes;
    // The box of the failed restart needs the GUI thread, which RunTests keeps handling events.
    // The failed reload gets its own line in the summary and is not counted as a hardware error.
    EXPECT_FALSE(RunTests().restarted);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"SetClassInstallParams2"});
    EXPECT_EQ(m_run->Summary(),
              "The driver could not be reloaded.\r\nNo hardware errors occur.\r\n");
    ExpectRunEnded();
    EXPECT_EQ(m_adapter->m_hDevice, INVALID_HANDLE_VALUE) << "the channel stays closed";
}

} // namespace
