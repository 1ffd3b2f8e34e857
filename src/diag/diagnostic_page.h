// The Diagnostic page: choose the four hardware tests, start and stop a run, repeat it, and
// read the counts and the summary. The test engine writes the page from its own thread; every
// change to a control is posted to the GUI thread.
#pragma once

#include "diag/diag_run_state.h"
#include "framework/timer_host.h"
#include "pages/property_view_page.h"

#include <memory>
#include <thread>

constexpr int IDC_SUMMARY = 1014;
constexpr int IDC_TEST_REGISTER = 1024;
constexpr int IDC_TEST_EEPROM = 1025;
constexpr int IDC_TEST_LOOPBACK = 1026;
constexpr int IDC_TEST_LINK = 1027;
constexpr int IDC_REPEAT_TEST = 1041;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT_PTR kRunEndTimer = 30;
constexpr UINT kRunEndTimerMs = 100;

class CProbix4420Doc;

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
    void SetCountField(int id, int value) override;
    void EnableButton(int id, BOOL enable) override;

    BOOL m_bExternalLoopback = 0;

protected:
    void OnCreated() override;
    void ShowSummary(const std::string& text) override;

private:
    CProbix4420Doc* Document() const;
    void OnCheckBox(int id);
    // Runs work on the GUI thread later, unless the page is gone by then.
    void Post(std::function<void()> work);
    void JoinFinishedRun();

    std::unique_ptr<std::thread> m_run;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
