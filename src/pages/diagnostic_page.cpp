#include "pages/diagnostic_page.h"

#include "core/adapter_names.h"
#include "core/hw_diag_thread.h"
#include "framework/core/gui_thread.h"
#include "framework/core/message_box.h"
#include "pages/page_document.h"

#include <QAbstractButton>

#include <utility>

namespace {

using framework::ControlKind;

framework::DialogTemplate DiagnosticTemplate() {
    framework::DialogTemplate t;
    t.id = 135;
    t.cx = 243;
    t.cy = 177;
    t.items = {
        {framework::IDC_STATIC, ControlKind::Label, "Test items", 31, 14, 33, 8},
        {framework::IDC_STATIC, ControlKind::Label, "Pass", 129, 14, 23, 8},
        {framework::IDC_STATIC, ControlKind::Label, "Fail", 162, 14, 23, 8},
        {IDC_TEST_REGISTER, ControlKind::CheckBox, "Register Access", 31, 28, 67, 10},
        {IDC_TEST_EEPROM, ControlKind::CheckBox, "EEPROM Access", 31, 43, 75, 10},
        {IDC_TEST_LOOPBACK, ControlKind::CheckBox, "Loopback", 31, 60, 44, 10},
        {IDC_TEST_LINK, ControlKind::CheckBox, "Link", 31, 74, 29, 10},
        {IDC_REGISTER_PASS, ControlKind::StaticText, "", 129, 28, 16, 8},
        {IDC_REGISTER_FAIL, ControlKind::StaticText, "", 162, 28, 16, 8},
        {IDC_EEPROM_PASS, ControlKind::StaticText, "", 129, 43, 16, 8},
        {IDC_EEPROM_FAIL, ControlKind::StaticText, "", 162, 43, 16, 8},
        {IDC_LOOPBACK_PASS, ControlKind::StaticText, "", 129, 60, 16, 8},
        {IDC_LOOPBACK_FAIL, ControlKind::StaticText, "", 162, 60, 16, 8},
        {IDC_LINK_PASS, ControlKind::StaticText, "", 129, 74, 16, 8},
        {IDC_LINK_FAIL, ControlKind::StaticText, "", 162, 74, 16, 8},
        {IDC_START_TEST, ControlKind::Button, "Start  Test", 29, 90, 50, 14},
        {IDC_STOP_TEST, ControlKind::Button, "Stop Test", 86, 90, 50, 14, false,
         framework::WS_DISABLED_STYLE},
        {IDC_REPEAT_TEST, ControlKind::CheckBox, "Repeat test", 145, 91, 56, 10},
        {IDC_EXTERNAL_LOOPBACK, ControlKind::CheckBox, "External Loopback", 145, 103, 75, 10, true},
        {framework::IDC_STATIC, ControlKind::Label, "Summary:", 17, 109, 30, 8},
        {IDC_SUMMARY, ControlKind::Edit, "", 16, 122, 213, 41, false,
         framework::ES_MULTILINE_STYLE | framework::ES_READONLY_STYLE},
    };
    return t;
}

constexpr bool ControlsFollowTheTestOrder() {
    for (size_t i = 0; i < std::size(pages::kDiagTestControls); ++i)
        if (core::DiagTestIndex(pages::kDiagTestControls[i].test) != i)
            return false;
    return std::size(pages::kDiagTestControls) == core::kDiagTests.size();
}
static_assert(ControlsFollowTheTestOrder(), "kDiagTestControls is looked up by the test's index");

void ExchangeCheck(framework::CDataExchange* dx, int id, std::atomic<BOOL>& member) {
    BOOL value = member;
    framework::DDX_Check(dx, id, value);
    member = value;
}

void SetText(QWidget* control, const std::string& text) {
    if (control)
        framework::SetControlText(control, QString::fromLocal8Bit(text.c_str()));
}

} // namespace

CDiagnosticPage::CDiagnosticPage() : CPropertyViewPage(DiagnosticTemplate()) {
    for (core::DiagTest test : core::kDiagTests)
        Selected(test) = FALSE;
}

CDiagnosticPage::~CDiagnosticPage() {
    *m_alive = false;
    if (m_run && m_run->joinable()) {
        // Never expected (the page cannot be left during a run), but a thread must not outlive
        // the state it writes.
        m_bStopRequested = TRUE;
        m_run->join();
    }
}

void CDiagnosticPage::OnCreated() {
    const std::pair<int, std::function<void()>> handlers[] = {
        {IDC_START_TEST, [this] { OnStartTest(); }},
        {IDC_STOP_TEST, [this] { OnStopTest(); }},
        {IDC_REPEAT_TEST, [this] { OnCheckBox(IDC_REPEAT_TEST); }},
        {IDC_EXTERNAL_LOOPBACK, [this] { OnCheckBox(IDC_EXTERNAL_LOOPBACK); }},
    };
    for (const auto& [id, handler] : handlers)
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
            QObject::connect(button, &QAbstractButton::clicked, this, handler);
    for (const pages::DiagTestControls& controls : pages::kDiagTestControls) {
        auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(controls.checkBox));
        if (!box)
            continue;
        QObject::connect(box, &QAbstractButton::clicked, this,
                         [this, id = controls.checkBox] { OnCheckBox(id); });
        // A count is named by its row and column ("Register Access, passes"), which no single
        // caption gives it.
        for (const auto& [field, column] :
             {std::pair{controls.passField, "passes"}, std::pair{controls.failField, "failures"}})
            if (QWidget* count = GetDlgItem(field)) {
                const QString row = box->text().remove('&');
                count->setAccessibleName(row + ", " + column);
                count->setAccessibleDescription(row + " " + (column[0] == 'p' ? "Pass" : "Fail"));
            }
    }
}

CProbix4420Doc* CDiagnosticPage::Document() const {
    return pages::PageDocument(*this);
}

void CDiagnosticPage::DoDataExchange(framework::CDataExchange* dx) {
    for (const pages::DiagTestControls& controls : pages::kDiagTestControls)
        ExchangeCheck(dx, controls.checkBox, Selected(controls.test));
    ExchangeCheck(dx, IDC_REPEAT_TEST, m_bRepeat);
    framework::DDX_Check(dx, IDC_EXTERNAL_LOOPBACK, m_bExternalLoopback);
}

void CDiagnosticPage::OnCheckBox(int id) {
    auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    if (!box)
        return;
    const bool checked = box->isChecked();
    box->setChecked(checked);
    const BOOL value = checked ? TRUE : FALSE;
    for (const pages::DiagTestControls& controls : pages::kDiagTestControls)
        if (controls.checkBox == id)
            Selected(controls.test) = value;
    switch (id) {
    case IDC_REPEAT_TEST:
        m_bRepeat = value;
        break;
    case IDC_EXTERNAL_LOOPBACK:
        m_bExternalLoopback = value;
        break;
    default:
        break;
    }
}

BOOL CDiagnosticPage::OnSetActive() {
    CProbix4420Doc* doc = Document();
    if (doc) {
        m_pDiagDriver = doc->m_pDiagDriver;
        m_pAdapter = doc->GetCurrentAdapter();
        m_hDevInfo = doc->m_hDevInfo;
        if (m_pAdapter)
            m_pAdapter->Open();
    }
    m_pThread = nullptr;
    for (const pages::DiagTestControls& controls : pages::kDiagTestControls) {
        if (auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(controls.checkBox)))
            box->setChecked(true);
        Selected(controls.test) = TRUE;
        PassCount(controls.test) = 0;
        FailCount(controls.test) = 0;
        SetText(GetDlgItem(controls.passField), "0");
        SetText(GetDlgItem(controls.failField), "0");
    }
    m_bStopRequested = FALSE;
    ClearSummary();
    return TRUE;
}

BOOL CDiagnosticPage::OnKillActive() {
    if (m_pThread) {
        AfxMessageBox("Press Stop button to stop", MB_OK);
        return FALSE;
    }
    if (m_pAdapter)
        m_pAdapter->Close();
    return TRUE;
}

void CDiagnosticPage::OnStartTest() {
    if (m_pThread || !m_pAdapter || !m_pDiagDriver)
        return;
    JoinFinishedRun();
    // One run at a time on an adapter, whichever program runs it (probix diag, say).
    std::string holder;
    m_testClaim = core::AdapterTestClaim::Take(core::MacText(*m_pAdapter), "Probix4420", holder);
    if (!m_testClaim) {
        AfxMessageBox("This adapter is being tested by " + holder + ". Try again when it is done.",
                      MB_OK);
        return;
    }
    m_bStopRequested = FALSE;
    EnableButton(IDC_START_TEST, FALSE);
    EnableButton(IDC_STOP_TEST, TRUE);
    EnableButton(IDC_EXTERNAL_LOOPBACK, FALSE);
    if (CProbix4420Doc* doc = Document()) {
        doc->m_bBusy = TRUE;
        doc->UpdateAllViews(GetPropertyView());
    }
    m_run = core::StartHwDiagThread(*this);
    SetTimer(kRunEndTimer, kRunEndTimerMs);
}

void CDiagnosticPage::OnStopTest() {
    m_bStopRequested = TRUE;
    EnableButton(IDC_STOP_TEST, FALSE);
}

void CDiagnosticPage::OnTimer(UINT_PTR id) {
    if (id != kRunEndTimer)
        return;
    CProbix4420Doc* doc = Document();
    if (doc && doc->m_bBusy)
        return;
    JoinFinishedRun();
    m_testClaim.reset();
    if (doc)
        doc->UpdateAllViews(GetPropertyView());
    KillTimer(kRunEndTimer);
}

void CDiagnosticPage::JoinFinishedRun() {
    // The engine has given up the page by now; its thread has only its return left.
    if (m_run && m_run->joinable() && !m_pThread)
        m_run->join();
    if (m_run && !m_run->joinable())
        m_run.reset();
}

LRESULT CDiagnosticPage::OnHotKey(WPARAM, LPARAM) {
    if (QWidget* box = GetDlgItem(IDC_EXTERNAL_LOOPBACK))
        box->show();
    return 0;
}

void CDiagnosticPage::Post(std::function<void()> work) {
    if (framework::IsGuiThread()) {
        work();
        return;
    }
    framework::PostToGuiThread([alive = m_alive, work = std::move(work)] {
        if (*alive)
            work();
    });
}

void CDiagnosticPage::ShowProgress(const std::string& text) {
    Post([this, text] { SetText(GetDlgItem(IDC_SUMMARY), text); });
}

void CDiagnosticPage::ShowSummary(const std::string& text) {
    Post([this, text] { SetText(GetDlgItem(IDC_SUMMARY), text); });
}

void CDiagnosticPage::EndBusy() {
    if (CProbix4420Doc* doc = Document())
        doc->m_bBusy = FALSE;
}

void CDiagnosticPage::Counted(core::DiagTest test, int pass, int fail) {
    const pages::DiagTestControls& controls = pages::kDiagTestControls[core::DiagTestIndex(test)];
    Post([this, controls, pass, fail] {
        SetText(GetDlgItem(controls.passField), std::to_string(pass));
        SetText(GetDlgItem(controls.failField), std::to_string(fail));
    });
}

void CDiagnosticPage::RunEnding() {
    EnableButton(IDC_START_TEST, TRUE);
    EnableButton(IDC_STOP_TEST, FALSE);
    EnableButton(IDC_EXTERNAL_LOOPBACK, TRUE);
}

void CDiagnosticPage::EnableButton(int id, BOOL enable) {
    Post([this, id, enable] {
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(enable != FALSE);
    });
}
