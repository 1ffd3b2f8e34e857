// The Diagnostic page: choose the four hardware tests, start and stop a run, repeat it, and
// read the counts and the summary. The test engine writes the page from its own thread; every
// change to a control is posted to the GUI thread.
#pragma once

#include "core/adapter_test_claim.h"
#include "core/diag_run_state.h"
#include "core/host_diag_run.h"
#include "framework/timer_host.h"
#include "pages/property_view_page.h"

#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

constexpr int IDC_SUMMARY = 1014;
constexpr int IDC_TEST_REGISTER = 1024;
constexpr int IDC_TEST_EEPROM = 1025;
constexpr int IDC_TEST_LOOPBACK = 1026;
constexpr int IDC_TEST_LINK = 1027;
constexpr int IDC_REGISTER_PASS = 1028;
constexpr int IDC_REGISTER_FAIL = 1029;
constexpr int IDC_EEPROM_PASS = 1030;
constexpr int IDC_EEPROM_FAIL = 1031;
constexpr int IDC_LOOPBACK_PASS = 1032;
constexpr int IDC_LOOPBACK_FAIL = 1033;
constexpr int IDC_LINK_PASS = 1034;
constexpr int IDC_LINK_FAIL = 1036;
constexpr int IDC_START_TEST = 1038;
constexpr int IDC_STOP_TEST = 1040;
constexpr int IDC_REPEAT_TEST = 1041;
constexpr int IDC_EXTERNAL_LOOPBACK = 1042;
constexpr UINT_PTR kRunEndTimer = 30;
constexpr UINT kRunEndTimerMs = 100;

class CProbix4420Doc;

namespace pages {

// Each test's controls on the page: its check box and its two counts.
struct DiagTestControls {
    core::DiagTest test;
    int checkBox;
    int passField;
    int failField;
};
inline constexpr DiagTestControls kDiagTestControls[] = {
    {core::DiagTest::kRegister, IDC_TEST_REGISTER, IDC_REGISTER_PASS, IDC_REGISTER_FAIL},
    {core::DiagTest::kEeprom, IDC_TEST_EEPROM, IDC_EEPROM_PASS, IDC_EEPROM_FAIL},
    {core::DiagTest::kLoopback, IDC_TEST_LOOPBACK, IDC_LOOPBACK_PASS, IDC_LOOPBACK_FAIL},
    {core::DiagTest::kLink, IDC_TEST_LINK, IDC_LINK_PASS, IDC_LINK_FAIL},
};

} // namespace pages

class CDiagnosticPage : public CPropertyViewPage,
                        public CDiagRunState,
                        public framework::CTimerHost {
public:
    CDiagnosticPage();
    ~CDiagnosticPage() override;

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void OnTimer(UINT_PTR id) override;
    void DoDataExchange(framework::CDataExchange* dx) override;

    void OnStartTest();
    void OnStopTest();
    // The hot-key message: shows the External Loopback box.
    LRESULT OnHotKey(WPARAM wParam, LPARAM lParam);

    // What the engine calls, from its thread.
    void ShowProgress(const std::string& text) override;
    void EndBusy() override;
    void Counted(core::DiagTest test, int pass, int fail) override;
    void RunEnding() override;
    void OtherCounted(size_t index, const core::OtherTestCount& count) override;
    void Progressed(int done, int chosen) override;
    void CycleStarted() override { ++m_cycle; }

    // A host adapter of another make: the tests its driver offers; nothing for the family's.
    const std::optional<core::HostDiagPlan>& HostPlan() const { return m_hostPlan; }
    void OnCableTest();
    void OnIdentify();
    // Lays the page out for a host adapter's plan (its rows as its driver offers them, its
    // other tests below them, its Cable and Identify), or for the family's four without one.
    void LayOut(std::optional<core::HostDiagPlan> plan);

    BOOL m_bExternalLoopback = 0;

protected:
    void OnCreated() override;
    void ShowSummary(const std::string& text) override;

private:
    CProbix4420Doc* Document() const;
    void OnCheckBox(int id);
    void EnableButton(int id, BOOL enable);
    // Runs work on the GUI thread later, unless the page is gone by then.
    void Post(std::function<void()> work);
    void JoinFinishedRun();
    // Lays the page out for the current adapter, asking a host adapter's driver once per adapter,
    // not at every update of the views.
    void ArrangeForAdapter();
    void MoveBelow(int templateY, int offsetPx);
    // Runs a host action (cable test, blink) on a worker thread with its button disabled.
    void RunAction(QPushButton* button, std::function<std::string()> action);

    std::unique_ptr<std::thread> m_run;
    // Held from Start Test until the run has ended.
    std::unique_ptr<core::AdapterTestClaim> m_testClaim;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::optional<core::HostDiagPlan> m_hostPlan;
    // The adapter the page is laid out for: none before the first, and its interface, which an
    // adapter listed afresh at the same place may not share.
    std::optional<std::pair<const CNdisAdaper*, std::string>> m_arrangedFor;
    std::string m_notPlanned; // why a host adapter has no plan: its driver tells nothing
    std::vector<QWidget*> m_otherRows;
    std::vector<std::pair<QLabel*, QLabel*>> m_otherCounts;
    std::map<QWidget*, QRect> m_templateGeometry;
    int m_templateHeight = 0;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cableButton = nullptr;
    QPushButton* m_identifyButton = nullptr;
    std::unique_ptr<std::thread> m_action;
    std::atomic<int> m_cycle{0}; // of the current run
};
