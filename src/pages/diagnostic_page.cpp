/*
 * Runs the adapter tests from a dialog page and shows their counts, progress and summary.
 * OnSetActive takes the current adapter from the document and arranges the page for it; for a host
 * adapter a plan decides which rows, extra tests and buttons are offered. OnStartTest claims the
 * adapter, marks the document busy and starts a thread, which reports back through methods such as
 * Counted and Progressed. These pass their window work to Post, which runs it on the GUI thread.
 * The end of a run is seen by a timer that polls the busy flag, joins the thread and gives up the
 * claim.
 */
#include "pages/diagnostic_page.h"

#include "core/adapter_names.h"
#include "core/hw_diag_thread.h"
#include "framework/core/gui_thread.h"
#include "framework/core/message_box.h"
#include "pages/page_document.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace {

using framework::ControlKind;

// LayOut places the extra rows' counts at the same x positions, 129 and 162, so the Pass and Fail
// columns must be changed in both places.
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

// Checks at compile time that entry i of kDiagTestControls belongs to the test with index i and
// that no test is left out. Counted indexes the table without a search and relies on this.
constexpr bool ControlsFollowTheTestOrder() {
    for (size_t i = 0; i < std::size(pages::kDiagTestControls); ++i)
        if (core::DiagTestIndex(pages::kDiagTestControls[i].test) != i)
            return false;
    return std::size(pages::kDiagTestControls) == core::kDiagTests.size();
}
static_assert(ControlsFollowTheTestOrder(), "kDiagTestControls is looked up by the test's index");

// DDX_Check needs a plain BOOL to read or write, so the atomic goes through a local copy. The copy
// back changes nothing when the exchange runs towards the control.
void ExchangeCheck(framework::CDataExchange* dx, int id, std::atomic<BOOL>& member) {
    BOOL value = member;
    framework::DDX_Check(dx, id, value);
    member = value;
}

void SetText(QWidget* control, const std::string& text) {
    if (control)
        framework::SetControlText(control, QString::fromLocal8Bit(text.c_str()));
}

// A host adapter's extra controls, in dialog units: each other test's row, the progress bar
// beside "Summary:", and the Cable and Identify buttons below the summary.
constexpr int kRowPitch = 15;
// Where a check box's text begins, so that an other test's name lines up with the rows' names.
constexpr int kOtherNameX = 43;
// The Link row is at 74, so the first extra row follows one pitch of 15 below it, at 89.
constexpr int kFirstOtherRow = 89;
// Lies between the Link row at 74 and the Start button at 90: controls from here down make room
// for the extra rows.
constexpr int kMovedFrom = 88;
constexpr int kActionRow = 167;
// The action buttons start at 167 and are 14 high, so they end at 181, below the template's own
// height of 177.
constexpr int kHostPageHeight = 185;

std::string CableText(const std::string& interface,
                      const std::vector<hardware::linuxhost::CablePair>& pairs) {
    std::string text = "Cable test of " + interface + ":\r\n";
    for (const auto& pair : pairs)
        text += core::CablePairText(pair) + "\r\n";
    return text;
}

} // namespace

// No test is chosen until OnSetActive knows what the adapter can run.
CDiagnosticPage::CDiagnosticPage() : CPropertyViewPage(DiagnosticTemplate()) {
    for (core::DiagTest test : core::kDiagTests)
        Selected(test) = FALSE;
}

CDiagnosticPage::~CDiagnosticPage() {
    *m_alive = false;
    // The action's thread uses the page when it posts its result, so the page waits for it. A
    // blinking LED can hold this up until the action ends.
    if (m_action && m_action->joinable())
        m_action->join();
    if (m_run && m_run->joinable()) {
        // Never expected (the page cannot be left during a run), but a thread must not outlive
        // the state it writes.
        m_bStopRequested = TRUE;
        m_run->join();
    }
}

void CDiagnosticPage::OnCreated() {
    // The handlers capture the page and use it as the connection's context, so Qt drops the
    // connections when the page goes.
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
                // The ampersand marks a shortcut key and would be read out as part of the name.
                const QString row = box->text().remove('&');
                count->setAccessibleName(row + ", " + column);
                count->setAccessibleDescription(row + " " + (column[0] == 'p' ? "Pass" : "Fail"));
            }
    }
    m_progress = new QProgressBar(this);
    m_progress->setGeometry(framework::DluToPixels(56, 109, 173, 9));
    m_progress->setAccessibleName("Test progress");
    m_progress->hide();
    const auto addButton = [this](const char* text, int x, void (CDiagnosticPage::*handler)()) {
        auto* button = new QPushButton(text, this);
        button->setGeometry(framework::DluToPixels(x, kActionRow, 70, 14));
        button->hide();
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, handler] { (this->*handler)(); });
        return button;
    };
    m_cableButton = addButton("Cable Test", 16, &CDiagnosticPage::OnCableTest);
    m_identifyButton = addButton("Identify Adapter", 91, &CDiagnosticPage::OnIdentify);
    // Taken after the progress bar and the two buttons are made, so that they move with the rest.
    // The extra rows come later and are not in the map, so MoveBelow leaves them where LayOut puts
    // them.
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            m_templateGeometry[widget] = widget->geometry();
    m_templateHeight = m_nNaturalHeight;
}

// Works from the stored positions and not the current ones, so repeated calls do not add up.
void CDiagnosticPage::MoveBelow(int templateY, int offsetPx) {
    const int from = framework::DluToPixelsY(templateY);
    for (const auto& [widget, rect] : m_templateGeometry)
        if (rect.top() >= from)
            widget->move(rect.left(), rect.top() + offsetPx);
}

// Plans and lays out the page again only when the adapter changes, so the plan and its extra rows
// survive a mere return to the page.
void CDiagnosticPage::ArrangeForAdapter() {
    const std::pair<const CNdisAdaper*, std::string> adapter{
        m_pAdapter, m_pAdapter ? core::InterfaceName(*m_pAdapter) : std::string()};
    // Pointer and interface name are compared together: a new adapter object at an old address
    // still counts as a change if its name differs.
    if (m_arrangedFor == adapter)
        return;
    m_arrangedFor = adapter;
    m_notPlanned.clear();
    std::optional<core::HostDiagPlan> plan;
    if (m_pAdapter && core::IsHostTestAdapter(*m_pAdapter)) {
        plan = core::PlanHostDiag(*m_pAdapter, m_notPlanned);
        if (!plan) {
            // A driver that tells nothing: the page has nothing to run.
            LayOut(std::nullopt);
            // Must follow LayOut, which enables the Start button again.
            for (QWidget* control :
                 {GetDlgItem(IDC_START_TEST), static_cast<QWidget*>(m_cableButton),
                  static_cast<QWidget*>(m_identifyButton)})
                if (control)
                    control->setEnabled(false);
            return;
        }
    }
    LayOut(std::move(plan));
}

// Undoes the previous adapter's layout completely before it builds the new one. Without a plan the
// page ends up as the template describes it.
void CDiagnosticPage::LayOut(std::optional<core::HostDiagPlan> plan) {
    for (const auto& [widget, rect] : m_templateGeometry)
        widget->setGeometry(rect);
    // The labels are children of the page, but they have to go now, or the rows of the last
    // adapter would show beneath the new ones.
    for (QWidget* row : m_otherRows)
        delete row;
    m_otherRows.clear();
    m_otherCounts.clear();
    m_hostPlan = std::move(plan);
    const bool host = m_hostPlan.has_value();
    for (QWidget* shown : {static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_cableButton),
                           static_cast<QWidget*>(m_identifyButton)})
        shown->setVisible(host);
    // Boxes that the previous plan disabled are opened again, and their explanations removed.
    for (const pages::DiagTestControls& controls : pages::kDiagTestControls)
        if (QWidget* box = GetDlgItem(controls.checkBox)) {
            box->setEnabled(true);
            box->setToolTip({});
        }
    if (QWidget* start = GetDlgItem(IDC_START_TEST))
        start->setEnabled(true);
    m_nNaturalHeight = m_templateHeight;
    if (!host) {
        resize(width(), m_nNaturalHeight);
        return;
    }
    // A test that cannot run keeps its row, with the reason as its tooltip.
    for (const pages::DiagTestControls& controls : pages::kDiagTestControls)
        if (QWidget* box = GetDlgItem(controls.checkBox);
            box && !m_hostPlan->Runnable(controls.test)) {
            box->setEnabled(false);
            box->setToolTip(QString::fromStdString(m_hostPlan->WhyNot(controls.test)));
        }
    const auto& tests = m_hostPlan->tests;
    // Two extra tests get rows at 89 and 104. The controls below then move by 30 units, the Start
    // button from 90 to 120, and the page becomes 185 + 30 = 215 units high.
    for (size_t i = 0; i < tests.otherTests.size(); ++i) {
        const int y = kFirstOtherRow + kRowPitch * static_cast<int>(i);
        // otherTests holds indexes into the offered self tests, not the tests themselves.
        const std::string& name = tests.offer.selfTests[tests.otherTests[i]].name;
        auto* label = new QLabel(QString::fromStdString(name), this);
        label->setGeometry(framework::DluToPixels(kOtherNameX, y, 83, 8));
        label->setToolTip(label->text());
        auto* pass = new QLabel("0", this);
        pass->setGeometry(framework::DluToPixels(129, y, 16, 8));
        pass->setAccessibleName(label->text() + ", passes");
        auto* fail = new QLabel("0", this);
        fail->setGeometry(framework::DluToPixels(162, y, 16, 8));
        fail->setAccessibleName(label->text() + ", failures");
        for (QLabel* made : {label, pass, fail}) {
            made->show();
            m_otherRows.push_back(made);
        }
        // The position in this list is the index that OtherCounted receives, so it must follow the
        // order of otherTests.
        m_otherCounts.emplace_back(pass, fail);
    }
    const int offset =
        framework::DluToPixelsY(kRowPitch * static_cast<int>(tests.otherTests.size()));
    MoveBelow(kMovedFrom, offset);
    m_cableButton->setEnabled(tests.cable);
    m_cableButton->setToolTip(QString::fromStdString(tests.cableWhy));
    m_identifyButton->setEnabled(tests.identify);
    m_identifyButton->setToolTip(QString::fromStdString(tests.identifyWhy));
    m_nNaturalHeight = framework::DluToPixelsY(kHostPageHeight) + offset;
    resize(width(), m_nNaturalHeight);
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

// Stores a click at once, without waiting for a data exchange. The test boxes and Repeat stay
// usable during a run, and their members are atomic because the run's thread may read them.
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

// Opens the adapter that OnKillActive closes, and starts afresh: runnable rows are ticked, counts
// and progress go to 0 and the summary is written anew.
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
    // Needs m_pAdapter from above, and has to come before the loop, which asks the new plan what
    // can run.
    ArrangeForAdapter();
    for (const pages::DiagTestControls& controls : pages::kDiagTestControls) {
        // A row the adapter cannot run is never chosen, so never counted as a pass.
        const bool runnable = !m_hostPlan || m_hostPlan->Runnable(controls.test);
        if (auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(controls.checkBox)))
            box->setChecked(runnable);
        Selected(controls.test) = runnable ? TRUE : FALSE;
        PassCount(controls.test) = 0;
        FailCount(controls.test) = 0;
        SetText(GetDlgItem(controls.passField), "0");
        SetText(GetDlgItem(controls.failField), "0");
    }
    for (const auto& [pass, fail] : m_otherCounts)
        for (QLabel* count : {pass, fail})
            count->setText("0");
    m_progress->setValue(0);
    m_bStopRequested = FALSE;
    ClearSummary();
    if (!m_notPlanned.empty())
        AppendSummary("No test can run: " + m_notPlanned + ".");
    if (m_hostPlan)
        for (const pages::DiagTestControls& controls : pages::kDiagTestControls)
            if (!m_hostPlan->Runnable(controls.test))
                AppendSummary("Not offered: " + m_hostPlan->WhyNot(controls.test) + ".");
    return TRUE;
}

// FALSE refuses to leave the page while m_pThread is set, because a run still uses the open
// adapter.
BOOL CDiagnosticPage::OnKillActive() {
    if (m_pThread) {
        AfxMessageBox("Press Stop button to stop", MB_OK);
        return FALSE;
    }
    if (m_pAdapter)
        m_pAdapter->Close();
    return TRUE;
}

// Every way out comes before the buttons and the busy flag change, so a refused or cancelled start
// leaves nothing to undo.
void CDiagnosticPage::OnStartTest() {
    if (m_pThread || !m_pAdapter || !m_pDiagDriver)
        return;
    // The last run's thread may have finished without the timer having joined it yet.
    JoinFinishedRun();
    // Consent holds for one run: it is cleared at each start and set again only after the user
    // agrees.
    m_bOfflineAllowed = FALSE;
    if (m_hostPlan) {
        // Tests that take the adapter off the network run only once the user agreed.
        const auto offline = m_hostPlan->OfflineChosen(*this);
        if (!offline.empty()) {
            std::string names;
            for (const auto& name : offline)
                names += "\n    " + name;
            const std::string& interface = m_hostPlan->interface;
            if (AfxConfirmBox("The offline tests take " + interface +
                                  " off the network for a few seconds; " +
                                  core::NetworkUseOf(interface) +
                                  ". They come back as they were after the tests.\n\nOffline "
                                  "tests:" +
                                  names,
                              "Start") != IDOK)
                return;
            m_bOfflineAllowed = TRUE;
        }
    }
    // One run at a time on an adapter, whichever program runs it (probix diag, say).
    std::string holder;
    // The claim is keyed by the MAC address and kept in m_testClaim until OnTimer has joined the
    // run. If another program has it, holder names that program for the message.
    m_testClaim = core::AdapterTestClaim::Take(core::MacText(*m_pAdapter), "Probix4420", holder);
    if (!m_testClaim) {
        AfxMessageBox("This adapter is being tested by " + holder + ". Try again when it is done.",
                      MB_OK);
        return;
    }
    // The stop request of an earlier run must be gone before the new thread starts, or it would
    // stop at once.
    m_bStopRequested = FALSE;
    m_cycle = 0;
    EnableButton(IDC_START_TEST, FALSE);
    EnableButton(IDC_STOP_TEST, TRUE);
    EnableButton(IDC_EXTERNAL_LOOPBACK, FALSE);
    if (m_hostPlan)
        for (QPushButton* button : {m_cableButton, m_identifyButton})
            button->setEnabled(false);
    if (CProbix4420Doc* doc = Document()) {
        // Set before the thread starts: the run clears it at its end, and setting it afterwards
        // could overwrite that and leave the page busy for good. The update lets the adapter tree
        // disable itself.
        doc->m_bBusy = TRUE;
        doc->UpdateAllViews(GetPropertyView());
    }
    // With a plan the host engine runs the tests, otherwise the one for the supported family. Both
    // get the page itself for their settings and reports.
    m_run =
        m_hostPlan ? core::StartHostDiagThread(*this, *m_hostPlan) : core::StartHwDiagThread(*this);
    SetTimer(kRunEndTimer, kRunEndTimerMs);
}

// Only asks: the run ends at its own next check of the flag, and the button is disabled because a
// second request would add nothing.
void CDiagnosticPage::OnStopTest() {
    m_bStopRequested = TRUE;
    EnableButton(IDC_STOP_TEST, FALSE);
}

// Polls for the end of a run. The thread is joined before the claim is given up, so no other
// program can start on the adapter while this run's thread still exists; then the views learn that
// the document is free again.
void CDiagnosticPage::OnTimer(UINT_PTR id) {
    if (id != kRunEndTimer)
        return;
    CProbix4420Doc* doc = Document();
    // Still running, so the timer stays on and looks again at the next tick.
    if (doc && doc->m_bBusy)
        return;
    JoinFinishedRun();
    m_testClaim.reset();
    if (doc)
        doc->UpdateAllViews(GetPropertyView());
    KillTimer(kRunEndTimer);
}

// Does nothing while m_pThread is set, so the GUI thread never waits here for tests that are still
// running.
void CDiagnosticPage::JoinFinishedRun() {
    // The engine has given up the page by now; its thread has only its return left.
    if (m_run && m_run->joinable() && !m_pThread)
        m_run->join();
    // A joined thread object is dropped, so that a null m_run means that there is no run left to
    // collect.
    if (m_run && !m_run->joinable())
        m_run.reset();
}

LRESULT CDiagnosticPage::OnHotKey(WPARAM, LPARAM) {
    if (QWidget* box = GetDlgItem(IDC_EXTERNAL_LOOPBACK))
        box->show();
    return 0;
}

// Lets the worker threads change the window. On the GUI thread the work runs at once, so its
// effect is there when Post returns; from another thread it is queued and the caller goes on.
void CDiagnosticPage::Post(std::function<void()> work) {
    if (framework::IsGuiThread()) {
        work();
        return;
    }
    // The queued work keeps its own hold on the flag, which can thus be read after the page is
    // gone. Destructor and queued work share the GUI thread, so the page cannot go between the
    // check and the work.
    framework::PostToGuiThread([alive = m_alive, work = std::move(work)] {
        if (*alive)
            work();
    });
}

// The text is copied into the work, since the caller's string may be gone by the time it runs.
void CDiagnosticPage::ShowProgress(const std::string& text) {
    Post([this, text] { SetText(GetDlgItem(IDC_SUMMARY), text); });
}

void CDiagnosticPage::ShowSummary(const std::string& text) {
    Post([this, text] { SetText(GetDlgItem(IDC_SUMMARY), text); });
}

// Writes the flag directly instead of posting it; OnTimer finds it at its next tick and finishes
// the run.
void CDiagnosticPage::EndBusy() {
    if (CProbix4420Doc* doc = Document())
        doc->m_bBusy = FALSE;
}

// Capturing controls copies the table entry, so the posted work does not depend on this call's
// locals.
void CDiagnosticPage::Counted(core::DiagTest test, int pass, int fail) {
    const pages::DiagTestControls& controls = pages::kDiagTestControls[core::DiagTestIndex(test)];
    Post([this, controls, pass, fail] {
        SetText(GetDlgItem(controls.passField), std::to_string(pass));
        SetText(GetDlgItem(controls.failField), std::to_string(fail));
    });
}

// Turns round what OnStartTest did to the buttons. Cable and Identify return to what the plan
// offers and are not simply enabled.
void CDiagnosticPage::RunEnding() {
    EnableButton(IDC_START_TEST, TRUE);
    EnableButton(IDC_STOP_TEST, FALSE);
    EnableButton(IDC_EXTERNAL_LOOPBACK, TRUE);
    Post([this] {
        if (m_hostPlan) {
            m_cableButton->setEnabled(m_hostPlan->tests.cable);
            m_identifyButton->setEnabled(m_hostPlan->tests.identify);
        }
    });
}

void CDiagnosticPage::OtherCounted(size_t index, const core::OtherTestCount& count) {
    Post([this, index, count] {
        // A late report may arrive after the page was laid out for an adapter with fewer extra
        // tests.
        if (index >= m_otherCounts.size())
            return;
        m_otherCounts[index].first->setText(QString::number(count.pass));
        m_otherCounts[index].second->setText(QString::number(count.fail));
    });
}

// Shows, for instance, "3 of 8", or "Cycle 2: 3 of 8" when the tests repeat.
void CDiagnosticPage::Progressed(int done, int chosen) {
    // Read now and not in the posted work, so the text tells the state at the time of the report.
    const int cycle = m_cycle;
    const bool repeating = m_bRepeat;
    Post([this, done, chosen, cycle, repeating] {
        // A range from 0 to 0 would turn the bar into Qt's endless busy display, so the maximum is
        // at least 1. The value is held within it because the bar ignores one outside its range.
        m_progress->setRange(0, std::max(chosen, 1));
        m_progress->setValue(std::min(done, std::max(chosen, 1)));
        const QString count = QString("%1 of %2").arg(done).arg(chosen);
        m_progress->setFormat(repeating ? QString("Cycle %1: %2").arg(cycle).arg(count) : count);
    });
}

// Runs a cable test or LED blink on its own thread, so that the window keeps responding, and puts
// the text it returns in the summary. The action runs off the GUI thread, so it should work on
// copies and not on the page's members.
void CDiagnosticPage::RunAction(QPushButton* button, std::function<std::string()> action) {
    // Replacing a std::thread that is still joinable ends the program, so the previous one is
    // joined first. If that action is still running, the window waits for it here.
    if (m_action && m_action->joinable())
        m_action->join();
    button->setEnabled(false);
    // Tests and actions use the same adapter, so no run can be started until the action is done.
    EnableButton(IDC_START_TEST, FALSE);
    m_action = std::make_unique<std::thread>([this, button, action = std::move(action)] {
        const std::string text = action();
        Post([this, button, text] {
            SetText(GetDlgItem(IDC_SUMMARY), text);
            button->setEnabled(true);
            // Looked at when the work runs, so that Start stays disabled if a run holds the page
            // by then.
            if (QWidget* start = GetDlgItem(IDC_START_TEST))
                start->setEnabled(m_pThread == nullptr);
        });
    });
}

// The guards repeat what the button's state says, since the plan may be absent or a run may be
// going on.
void CDiagnosticPage::OnCableTest() {
    if (!m_hostPlan || m_pThread || !m_hostPlan->tests.cable)
        return;
    // A copy for the thread: the plan belongs to the page and can be replaced when the adapter
    // changes.
    const std::string interface = m_hostPlan->interface;
    ShowProgress("Running the cable test on " + interface + ".  Please wait...");
    RunAction(m_cableButton, [interface] {
        std::vector<hardware::linuxhost::CablePair> pairs;
        const hardware::Outcome ran = core::RunCableTest(interface, pairs);
        // The pairs are shown only if the test ran; otherwise the summary gives the reason from
        // the outcome.
        return ran ? CableText(interface, pairs) : "The cable test did not run: " + ran.Text();
    });
}

void CDiagnosticPage::OnIdentify() {
    if (!m_hostPlan || m_pThread || !m_hostPlan->tests.identify)
        return;
    // Used for the announcement, the blinking and the closing text alike, so the three always
    // agree.
    constexpr unsigned kSeconds = 10;
    const std::string interface = m_hostPlan->interface;
    ShowProgress("The LED of " + interface + " blinks for " + std::to_string(kSeconds) + " s.");
    RunAction(m_identifyButton, [interface] {
        const hardware::Outcome blinked = core::IdentifyAdapter(interface, kSeconds);
        return blinked
                   ? "The LED of " + interface + " blinked for " + std::to_string(kSeconds) + " s."
                   : "The LED did not blink: " + blinked.Text();
    });
}

// Can be called from any thread; the control is looked up on the GUI thread when the work runs.
void CDiagnosticPage::EnableButton(int id, BOOL enable) {
    Post([this, id, enable] {
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(enable != FALSE);
    });
}
