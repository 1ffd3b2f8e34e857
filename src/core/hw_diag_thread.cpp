/*
 * Runs the selected hardware tests on the calling thread in a fixed order: register, EEPROM,
 * loopback, link. The cycle repeats while the run state asks for it, and a stop request is noticed
 * between the tests and at some points inside them. The loopback test leaves behind the media
 * state it found, which the link test uses to decide how long to wait. However the cycles end, the
 * device is then restarted and the verdict written. StartDiagThread puts a run on a worker thread
 * and publishes that thread in the run state before the run begins.
 */
#include "core/hw_diag_thread.h"

#include "core/diag_strings.h"
#include "driver_channels/restart_device.h"
#include "framework/core/string_table.h"
#include "protocol/driver_protocol.h"

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/trace.h"

#include <cstring>
#include <future>
#include <memory>
#include <optional>

namespace {

constexpr DWORD kSelfTestPauseMs = 500;
constexpr DWORD kLoopbackRegister = 11;
constexpr WORD kPhyLoopback = 2;
constexpr WORD kPhyNormal = 0;
constexpr DWORD kPhyPauseMs = 100;
// With kPhyPauseMs after each try, the link gets about 61 x 100 ms, some 6 seconds, to come up in
// loopback.
constexpr int kLoopbackLinkTries = 61;
constexpr DWORD kQueryLength = 100;
constexpr DWORD kBroadcastOnly = 8;
constexpr DWORD kOptionAddress = 2;
constexpr DWORD kOptionAfterLoopback = 1;
constexpr DWORD kFrameSize = 60;
constexpr DWORD kReceiveSize = 1514;
constexpr int kReceivePolls = 30;
constexpr DWORD kReceivePollMs = 100;
constexpr DWORD kAfterLoopbackMs = 3000;
constexpr DWORD kNwayStepMs = 5;
constexpr DWORD kNwayLimitMs = 3000;
constexpr DWORD kLinkSettleMs = 3000;
constexpr DWORD kLinkChangedMs = 16000;
constexpr int kLinkPolls = 16;
constexpr DWORD kLinkPollMs = 1000;
constexpr DWORD kLinkStatusRegister = 0x6C;
constexpr BYTE kLinkUpBit = 0x02;
constexpr DWORD kBeforeRestartMs = 1000;
constexpr DWORD kAfterRestartMs = 3000;
constexpr DWORD kDisconnected = protocol::kMediaDisconnected;
constexpr DWORD kTestFrameId = 0x1D9A4420;

// One run of the selected tests; the thread-local state of the run lives here.
class HwDiagRun {
public:
    // Dereferences m_pDiagDriver and m_pAdapter at once, so both must be set before a run starts
    // and must outlive it.
    explicit HwDiagRun(CDiagRunState& page)
        : m_page(page), m_driver(*page.m_pDiagDriver), m_adapter(*page.m_pAdapter) {}

    core::DiagOutcome Run() {
        OutputDebugStringA("*****************Enter HwDiagThread******\n");
        // The driver object works on one I/O base at a time, so it is pointed at this run's
        // adapter before the first test.
        m_driver.m_dwIoBase = m_adapter.m_dwIoBase;
        RunCycles();
        EndOfRun();
        return m_outcome;
    }

private:
    bool Stopped() const { return m_page.m_bStopRequested; }

    // A stop takes effect once the current test returns. Each return here goes back to Run, so
    // EndOfRun still restarts the device and clears the busy state.
    void RunCycles() {
        do {
            m_page.CycleStarted();
            m_page.ClearSummary();
            if (m_page.Selected(core::DiagTest::kRegister))
                SelfTest(core::DiagTest::kRegister, kRegisterProgress,
                         IOCTL_DIAG_REGISTER_SELF_TEST, IDS_REGISTER_FAILED);
            if (Stopped())
                return;
            if (m_page.Selected(core::DiagTest::kEeprom))
                SelfTest(core::DiagTest::kEeprom, kEepromProgress, IOCTL_DIAG_EEPROM_SELF_TEST,
                         IDS_EEPROM_FAILED);
            if (Stopped())
                return;
            if (m_page.Selected(core::DiagTest::kLoopback))
                LoopbackTest();
            if (Stopped())
                return;
            if (m_page.Selected(core::DiagTest::kLink))
                LinkTest();
        } while (!Stopped() && m_page.m_bRepeat);
    }

    // Adds the line to the summary and counts towards the verdict of the whole run: failures is
    // not reset between cycles, while the summary is cleared at the start of each one.
    void Fail(UINT textId) {
        m_page.AppendSummary(framework::LoadString(textId));
        ++m_outcome.failures;
    }

    void Report(core::DiagTest test) {
        m_page.Counted(test, m_page.PassCount(test), m_page.FailCount(test));
    }

    void SelfTest(core::DiagTest test, const char* progress, DWORD code, UINT failText) {
        m_page.ShowProgress(progress);
        Sleep(kSelfTestPauseMs);
        // Only a result of exactly 1 is a pass; any other value counts as a failure.
        if (m_driver.RunCommand(code) == 1) {
            ++m_page.PassCount(test);
        } else {
            ++m_page.FailCount(test);
            Fail(failText);
        }
        Report(test);
    }

    // A media-status query: a failed one leaves the variable as it was.
    void QueryMedia(DWORD& state) {
        COidRequestBuffer block(OID_GEN_MEDIA_CONNECT_STATUS, kQueryLength);
        if (m_adapter.Request(FALSE, block.Get()))
            state = block.DataWord();
    }

    // Lays out the frame as a broadcast destination in bytes 0 to 5, the adapter's own address in
    // 6 to 11, the size in 12 and 13 with the low byte first (60 gives 3C 00), then the identifier
    // from byte 14. The rest stays zero.
    static void FillTestFrame(CIoPacket& frame, const BYTE* source) {
        std::memset(frame.m_pData, 0, frame.m_cbSize);
        std::memset(frame.m_pData, 0xFF, protocol::kMacLength);
        std::memcpy(frame.m_pData + protocol::kMacLength, source, protocol::kMacLength);
        frame.m_pData[12] = static_cast<BYTE>(kFrameSize & 0xFF);
        frame.m_pData[13] = static_cast<BYTE>(kFrameSize >> 8);
        std::memcpy(frame.m_pData + 14, &kTestFrameId, sizeof kTestFrameId);
    }

    // Sends the test frame and waits for it to come back; true when an equal frame came.
    bool LoopFrame() {
        auto receive = std::make_unique<CIoPacket>(kReceiveSize);
        auto send = std::make_unique<CIoPacket>(kFrameSize);
        FillTestFrame(*send, m_adapter.m_MacAddress);
        DWORD received = 0;
        bool pending = false;
        // The receive is posted before the send, so that a frame looped straight back finds a
        // buffer waiting. A receive that completes at once leaves pending false, and the polling
        // loop below is skipped.
        if (!m_adapter.Receive(receive.get(), &received, FALSE))
            pending = GetLastError() == ERROR_IO_PENDING;
        // A write still under way is no failure; it must end before its packet goes.
        const bool sent = m_adapter.Send(send.get(), FALSE) || GetLastError() == ERROR_IO_PENDING;
        DWORD written = 0;
        // Asks once, without blocking, whether the write has ended. Only ERROR_IO_INCOMPLETE marks
        // it as still under way, to be waited for before the packet is released.
        const bool sendPending = sent && !m_adapter.WaitIo(send.get(), &written, FALSE) &&
                                 GetLastError() == ERROR_IO_INCOMPLETE;
        // Polls up to 30 times, 100 ms apart, so a missing frame costs about 3 seconds. The loop
        // also ends when data came or the wait failed with anything but ERROR_IO_INCOMPLETE.
        for (int poll = 0; pending && received == 0 && poll < kReceivePolls; ++poll) {
            if (m_adapter.WaitIo(receive.get(), &received, FALSE))
                pending = false;
            else
                pending = GetLastError() == ERROR_IO_INCOMPLETE;
            Sleep(kReceivePollMs);
        }
        const bool equal = sent && received > 0 && send->IsEqual(*receive);
        DWORD ignored = 0;
        // The system may still write into the receive packet while the request is pending. The
        // cancel is therefore followed by a blocking wait, and only then may the packet be
        // released.
        if (pending) {
            m_adapter.CancelIo();
            m_adapter.WaitIo(receive.get(), &ignored, TRUE);
        }
        if (sendPending)
            m_adapter.WaitIo(send.get(), &ignored, TRUE);
        receive->Release();
        send->Release();
        return equal;
    }

    void LoopbackTest() {
        m_page.ShowProgress(kLoopbackProgress);
        // Set before the query because QueryMedia leaves its argument alone on failure: the link
        // test then compares against disconnected.
        m_mediaBefore = kDisconnected;
        QueryMedia(*m_mediaBefore);
        // Only a PHY that took the loopback keeps the test frame off the wire.
        bool looped = m_driver.WritePhy(kLoopbackRegister, kPhyLoopback) != FALSE;
        Sleep(kPhyPauseMs);
        // Writes the loopback again after each query that fails or reports no link. A failed write
        // ends the loop and fails the test, but running out of tries does not: LoopFrame then
        // decides.
        for (int attempt = 0; looped && attempt < kLoopbackLinkTries; ++attempt) {
            COidRequestBuffer block(OID_GEN_MEDIA_CONNECT_STATUS, kQueryLength);
            if (m_adapter.Request(FALSE, block.Get()) && block.DataWord() != kDisconnected)
                break;
            looped = m_driver.WritePhy(kLoopbackRegister, kPhyLoopback) != FALSE;
            Sleep(kPhyPauseMs);
        }
        COidRequestBuffer filter(OID_GEN_CURRENT_PACKET_FILTER, kQueryLength);
        // Read before the test narrows the filter, so that the previous one can be put back after
        // the frame was tried.
        const DWORD savedFilter = m_adapter.Request(FALSE, filter.Get()) ? filter.DataWord() : 0;
        const BYTE broadcast[protocol::kMacLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        m_adapter.SetOptionAddress(kOptionAddress, broadcast);
        m_adapter.SetPacketFilter(kBroadcastOnly);

        const bool passed = looped && LoopFrame();

        m_adapter.SetOption(kOptionAfterLoopback);
        m_adapter.SetPacketFilter(savedFilter);
        if (passed) {
            ++m_page.PassCount(core::DiagTest::kLoopback);
        } else {
            ++m_page.FailCount(core::DiagTest::kLoopback);
            Fail(IDS_LOOPBACK_FAILED);
        }
        // Done whether the test passed or failed, since the PHY must leave loopback before the
        // link can negotiate again and the link test can see the real cable.
        m_driver.WritePhy(kLoopbackRegister, kPhyNormal);
        Sleep(kAfterLoopbackMs);
        WaitForNway();
        if (Stopped())
            return;
        Report(core::DiagTest::kLoopback);
    }

    // Returns on completion, on a stop or at the limit, and does not tell the caller which. Only
    // the sleeps count as elapsed time: 3000 / 5 gives at most 600 checks.
    void WaitForNway() {
        for (DWORD elapsed = 0; !Stopped();) {
            if (m_driver.IsNwayComplete()) {
                OutputDebugStringA("+NwayCompleted+\n");
                return;
            }
            OutputDebugStringA("-Nway not Completed-\n");
            Sleep(kNwayStepMs);
            elapsed += kNwayStepMs;
            if (elapsed >= kNwayLimitMs)
                return;
        }
    }

    void LinkTest() {
        m_page.ShowProgress(kLinkProgress);
        Sleep(kLinkSettleMs);
        DWORD now = kDisconnected;
        QueryMedia(now);
        // Without a loopback test in this run, the link is compared with itself: no settling.
        const DWORD before = m_mediaBefore.value_or(now);
        // A changed state may only mean that the link is still recovering from the loopback. If it
        // was connected and is now down, the waits add up to 3 s, then 16 s, then up to 16 polls
        // of 1 s: about 35 s before the register is read.
        if (now != before) {
            Sleep(kLinkChangedMs);
            QueryMedia(now);
            if (before == protocol::kMediaConnected && now == kDisconnected) {
                for (int poll = 0; poll < kLinkPolls && now == kDisconnected; ++poll) {
                    Sleep(kLinkPollMs);
                    QueryMedia(now);
                }
            }
        }
        OutputDebugStringA("**Get Link result**\n");
        BYTE status = 0;
        // A register that cannot be read counts as link down.
        if (!m_driver.ReadRegister(kLinkStatusRegister, &status))
            status = 0;
        if (Stopped())
            return;
        if (status & kLinkUpBit) {
            ++m_page.PassCount(core::DiagTest::kLink);
            m_outcome.cableProblem = false;
        } else {
            ++m_page.FailCount(core::DiagTest::kLink);
            // A failed link is kept in cableProblem and not in failures, so it gets its own
            // summary line. Each cycle overwrites the flag, and the last link test decides.
            m_outcome.cableProblem = true;
        }
        Report(core::DiagTest::kLink);
    }

    void EndOfRun() {
        m_page.ShowProgress(kReloadProgress);
        Sleep(kBeforeRestartMs);
        // Our handle to the adapter is closed before the device restarts and opened again only
        // after a restart that worked and a pause for the device to return.
        m_adapter.Close();
        m_outcome.restarted =
            RestartDevice(m_page.m_hDevInfo, &m_adapter.m_DevInfoData, DICS_PROPCHANGE) != FALSE;
        if (m_outcome.restarted) {
            Sleep(kAfterRestartMs);
            m_adapter.Open();
        }
        // A failed restart leaves the channel closed, but the run still ends: the program
        // must not stay busy for ever.
        m_page.RunEnding();
        OutputDebugStringA("Leave HwDiagThread****************************\n");
        // Comes after RunEnding and before EndBusy, which is the last call on the run state.
        m_page.m_pThread = nullptr;
        if (!m_outcome.restarted)
            m_page.AppendSummary(framework::LoadString(IDS_RELOAD_FAILED));
        if (m_outcome.cableProblem)
            m_page.AppendSummary(framework::LoadString(IDS_CABLE_PROBLEM));
        const int failures = m_outcome.failures;
        m_page.AppendSummary(framework::LoadString(failures == 0   ? IDS_NO_ERRORS
                                                   : failures == 1 ? IDS_ONE_ERROR
                                                                   : IDS_ERRORS));
        m_page.EndBusy();
    }

    CDiagRunState& m_page;
    CHwAccess& m_driver;
    CNdisAdaper& m_adapter;
    core::DiagOutcome m_outcome;
    std::optional<DWORD> m_mediaBefore;
};

} // namespace

core::DiagOutcome core::RunHwDiag(CDiagRunState& state) {
    return HwDiagRun(state).Run();
}

UINT HwDiagThread(LPVOID param) {
    core::RunHwDiag(*static_cast<CDiagRunState*>(param));
    return 0;
}

// The thread keeps only a reference to the state, so the state must live until the thread has
// ended.
std::unique_ptr<std::thread> core::StartHwDiagThread(CDiagRunState& state) {
    return StartDiagThread(state, [&state] { HwDiagThread(&state); });
}

std::unique_ptr<std::thread> core::StartDiagThread(CDiagRunState& state,
                                                   std::function<void()> run) {
    // The new thread waits on this promise until m_pThread is stored. Without it a short run could
    // clear m_pThread first, and the store below would then leave a pointer to a finished thread.
    auto recorded = std::make_shared<std::promise<void>>();
    auto thread = std::make_unique<std::thread>(
        [run = std::move(run), ready = recorded->get_future()]() mutable {
            ready.wait();
            run();
        });
    state.m_pThread = thread.get();
    recorded->set_value();
    return thread;
}
