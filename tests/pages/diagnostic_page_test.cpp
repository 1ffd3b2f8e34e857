// The Diagnostic page: a run from Start Test to idle, Stop, Repeat, the veto while a run is
// active, the busy mark seen by the tree, and the same counts and lines as probix diag.
#include "support/window_fixture.h"

#include "core/adapter_test_claim.h"

#include "framework/dialog_template.h"
#include "hardware/linux/diagnostics/host_test_plan.h"
#include "pages/diagnostic_page.h"

#include <QCoreApplication>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace {

// Drives the Diagnostic page by clicks and reads the results back from its controls. A run works
// on its own thread and posts its changes to the window, so they appear once the event loop turns;
// the page's timer then notices the end and returns the controls to idle. Tests therefore start a
// run, look at the running state, and call WaitForIdle before reading final counts or text. Some
// also run the command line programs on the same lab, to compare results or to compete for the
// adapter.
constexpr int kRunTimeoutMs = 60000;

class DiagnosticPageTest : public testsupport::WindowTest {
protected:
    // The order matters: the base prepares the lab, the window opens on it, and then the tab can
    // be chosen. A tab that did not change stops the test here, not in some later check.
    void SetUp() override {
        WindowTest::SetUp();
        OpenWindow();
        ActivateTab("Diagnostic");
        ASSERT_EQ(ActiveTab(), "Diagnostic");
    }
    // Looked up again on each call, because a test may close the window and open a new one. A
    // reference kept across that would point at a page that is gone.
    CDiagnosticPage& Page() { return *View().m_pDiagnosticPage; }
    // The pointer is atomic because it is shared with the run's thread; it is null when no run
    // holds the page.
    bool Running() { return Page().m_pThread.load() != nullptr; }
    // Waits until the engine has ended the run and its changes have reached the controls,
    // then lets the page's timer notice.
    void WaitForIdle() {
        // Waiting this way keeps the event loop turning, so posted changes can arrive. A failed
        // assertion here leaves this helper alone: the calling test is marked as failed but goes
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->m_bBusy; }, kRunTimeoutMs));
        QCoreApplication::processEvents();
        // Called directly instead of waiting for the next tick, so that the page is idle when this
        // returns.
        Page().OnTimer(kRunEndTimer);
    }
    std::map<std::string, std::pair<int, int>> Counts() {
        // Throws if a field holds no number, so a blank counter fails the test and is not read as
        // zero.
        auto number = [&](int id) { return std::stoi(Text(&Page(), id)); };
        return {{"register", {number(IDC_REGISTER_PASS), number(IDC_REGISTER_FAIL)}},
                {"eeprom", {number(IDC_EEPROM_PASS), number(IDC_EEPROM_FAIL)}},
                {"loopback", {number(IDC_LOOPBACK_PASS), number(IDC_LOOPBACK_FAIL)}},
                {"link", {number(IDC_LINK_PASS), number(IDC_LINK_FAIL)}}};
    }
    std::string Summary() { return Text(&Page(), IDC_SUMMARY); }
    // Idle needs several signs together, since the buttons, the thread and the tree could each be
    // left behind by an incomplete ending.
    bool Idle() {
        return IsEnabled(&Page(), IDC_START_TEST) && !IsEnabled(&Page(), IDC_STOP_TEST) &&
               !Running() && Tree().isEnabled();
    }
};

TEST_F(DiagnosticPageTest, ActivationStartsFromAllTestsAndZeroCounts) {
    EXPECT_EQ(Text(&Page(), IDC_START_TEST), "Start  Test");
    EXPECT_FALSE(IsShown(&Page(), IDC_EXTERNAL_LOOPBACK));
    // Activation has ticked the tests, so one click takes this one out of the selection.
    Click(&Page(), IDC_TEST_EEPROM);
    Click(&Page(), IDC_REPEAT_TEST);
    EXPECT_FALSE(Page().Selected(core::DiagTest::kEeprom));
    EXPECT_TRUE(Page().m_bRepeat);
    // Repeat is on, so the run would go on by itself; the Stop click is what lets it end.
    Click(&Page(), IDC_START_TEST);
    Click(&Page(), IDC_STOP_TEST);
    WaitForIdle();
    EXPECT_EQ(Counts()["eeprom"], std::make_pair(0, 0)) << "the engine reads the selection";
    // Leaving the page and coming back is what resets it: the selection is full again and the
    // counts and summary are cleared, while the repeat mark stays.
    ActivateTab("General");
    ActivateTab("Diagnostic");
    for (int id : {IDC_TEST_REGISTER, IDC_TEST_EEPROM, IDC_TEST_LOOPBACK, IDC_TEST_LINK})
        EXPECT_TRUE(IsChecked(&Page(), id)) << id;
    for (const auto& [test, counts] : Counts())
        EXPECT_EQ(counts, std::make_pair(0, 0)) << test;
    EXPECT_EQ(Summary(), "");
    EXPECT_TRUE(IsChecked(&Page(), IDC_REPEAT_TEST)) << "Repeat test keeps its state";
}

TEST_F(DiagnosticPageTest, AWholeRunFromStartToIdle) {
    // Taken first, because the check below looks for one more restart than before and not for a
    // fixed total.
    const int restarts = RestartCount(testsupport::kFirstMac);
    Click(&Page(), IDC_START_TEST);
    // The run may already be over on its thread; what it posted to the window waits for
    // the event loop, so the controls still show the run.
    EXPECT_FALSE(Tree().isEnabled()) << "the tree keeps the adapter still";
    EXPECT_FALSE(IsEnabled(&Page(), IDC_START_TEST));
    EXPECT_TRUE(IsEnabled(&Page(), IDC_STOP_TEST));
    EXPECT_TRUE(Page().IsTimerRunning(kRunEndTimer));
    WaitForIdle();
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(Page().IsTimerRunning(kRunEndTimer));
    for (const auto& [test, counts] : Counts())
        EXPECT_EQ(counts, std::make_pair(1, 0)) << test;
    EXPECT_EQ(Summary(), "No hardware errors occur.\n");
    EXPECT_EQ(RestartCount(testsupport::kFirstMac), restarts + 1);
    EXPECT_NE(doc->m_Adapters[0]->m_hDevice, INVALID_HANDLE_VALUE) << "open again after it";
}

TEST_F(DiagnosticPageTest, OneRunAtATimePerAdapterWhicheverProgramRunsIt) {
    {
        // probix diag tests the adapter: Start Test says so and starts nothing.
        std::string holder;
        // Held until the end of this block. It must be released before the window's own run below,
        // or that run would be refused as well.
        const auto claim =
            core::AdapterTestClaim::Take(testsupport::kFirstMac, "probix diag", holder);
        ASSERT_NE(claim, nullptr);
        Click(&Page(), IDC_START_TEST);
        ASSERT_EQ(boxes->Texts().size(), 1u);
        EXPECT_EQ(
            boxes->Texts()[0].rfind("This adapter is being tested by probix diag (process ", 0), 0u)
            << boxes->Texts()[0];
        // The refused click must leave no trace: the controls are as before and the document is
        // not marked busy.
        EXPECT_TRUE(Idle());
        EXPECT_FALSE(doc->m_bBusy);
    }
    // The window tests it: probix diag is refused, naming the window.
    Click(&Page(), IDC_REPEAT_TEST);
    Click(&Page(), IDC_START_TEST);
    ASSERT_TRUE(Running());
    // The result is stored and checked later; what has to happen during the run is the attempt
    // itself.
    const auto refused = RunOnFolder(PROBIX_PATH, "diag 0 --tests register");
    Click(&Page(), IDC_STOP_TEST);
    WaitForIdle();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("adapter 0 is being tested by Probix4420 (process "),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(RunOnFolder(PROBIX_PATH, "diag 0 --tests register").exitCode, 0)
        << "the claim ends with the run";
}

TEST_F(DiagnosticPageTest, StopDuringRepeatedRunsThenTheVeto) {
    Click(&Page(), IDC_REPEAT_TEST);
    Click(&Page(), IDC_START_TEST);
    // The page refuses to be left while a run is active: the tab stays and one message is shown.
    ActivateTab("Setting");
    EXPECT_EQ(ActiveTab(), "Diagnostic");
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Press Stop button to stop"});
    EXPECT_EQ(boxes->Boxes()[0].caption, "Probix4420");

    Click(&Page(), IDC_STOP_TEST);
    // After Stop both buttons are greyed for a while: the run has been told to end but has not
    // ended yet.
    EXPECT_FALSE(IsEnabled(&Page(), IDC_STOP_TEST));
    EXPECT_FALSE(IsEnabled(&Page(), IDC_START_TEST)) << "Start comes back after the restart";
    if (Running()) {
        // Not even after Stop, until the run has ended. The engine may give the page up between
        // the look and the click: then, and only then, the tab may go.
        ActivateTab("Setting");
        // Having left is accepted if the thread is already gone. The page is then brought back,
        // because the checks below need it active.
        if (ActiveTab() != "Diagnostic") {
            EXPECT_FALSE(Running()) << "the tab was left while the run went on";
            ActivateTab("Diagnostic");
        }
    }
    WaitForIdle();
    EXPECT_TRUE(Idle());
    ActivateTab("Setting");
    EXPECT_EQ(ActiveTab(), "Setting");
    // The page opened the adapter's device for its tests, and leaving the page must give the
    // handle back.
    EXPECT_EQ(doc->m_Adapters[0]->m_hDevice, INVALID_HANDLE_VALUE) << "leaving closes it";
}

TEST_F(DiagnosticPageTest, ExternalLoopbackOnlyAfterTheHotKey) {
    // The handler is called directly, without a key press. After it the extra check box is shown,
    // and during a run it is greyed like the other choices.
    EXPECT_EQ(Page().OnHotKey(0, 0), 0);
    EXPECT_TRUE(IsShown(&Page(), IDC_EXTERNAL_LOOPBACK));
    Click(&Page(), IDC_START_TEST);
    EXPECT_FALSE(IsEnabled(&Page(), IDC_EXTERNAL_LOOPBACK));
    WaitForIdle();
    EXPECT_TRUE(IsEnabled(&Page(), IDC_EXTERNAL_LOOPBACK));
}

TEST_F(DiagnosticPageTest, AFailedRestartLeavesThePageIdleAndSaysSo) {
    // The fault is put into the lab before the run, so the restart that belongs to the run fails
    // while the tests have nothing wrong to find.
    ChangeDevice(testsupport::kFirstMac,
                 [](auto& d) { d.faults = {hardware::sim::LabFault::RestartCall}; });
    Click(&Page(), IDC_START_TEST);
    WaitForIdle();
    EXPECT_TRUE(Idle());
    // The two lines are independent: a driver that does not come back is reported, but it does not
    // count as a hardware error.
    EXPECT_EQ(Summary(), "The driver could not be reloaded.\nNo hardware errors occur.\n");
    EXPECT_EQ(boxes->Texts().size(), 1u) << "the restart's own message";
}

// The page and probix diag, on the same lab with the same fault, give the same counts and
// summary lines.
TEST_F(DiagnosticPageTest, TheSameResultsAsProbixDiag) {
    // Pairs a fault, as prefixctl spells it, with the verdict that closes the report.
    struct Case {
        const char* fault;
        const char* lastLine;
    };
    // The register, eeprom and loopback faults give an error verdict. The restart faults and the
    // unsettled link do not, though they may still change the summary lines, which are compared in
    // full below.
    const Case cases[] = {
        {"none", "No hardware errors occur."},
        {"register", "An hardware error occurs, try again please."},
        {"eeprom", "An hardware error occurs, try again please."},
        {"loopback-lost", "An hardware error occurs, try again please."},
        {"loopback-changed", "An hardware error occurs, try again please."},
        {"restart-first", "No hardware errors occur."},
        {"restart-second", "No hardware errors occur."},
        {"restart-call", "No hardware errors occur."},
        {"link-unsettled", "No hardware errors occur."},
    };
    // The fixture opened a window for the first lab. It is closed here, and again at the end of
    // each pass, so the commands run with no window open and the next window starts on the changed
    // lab.
    CloseWindow();
    for (const Case& c : cases) {
        const std::string prefix = "'" + Root().string() + "'";
        // The first fault=none clears what the previous case set, and then the new fault is added.
        // For the first case the second one is none again.
        ASSERT_EQ(testsupport::RunCommand(std::string(PREFIXCTL_PATH) + " --prefix " + prefix +
                                          " lab set " + testsupport::kFirstMac +
                                          " fault=none fault=" + c.fault)
                      .exitCode,
                  0);
        // The variables in front of the program are set by the shell for this one command, so the
        // test's own environment does not change.
        const auto diag =
            testsupport::RunCommand("PROBIX_PREFIX=" + prefix + " PROBIX_TIME_SCALE=2000 " +
                                    PROBIX_PATH + " diag 0 --json");
        // Output that is not JSON throws here and fails the test before a window is opened.
        const auto report = nlohmann::json::parse(diag.out);

        OpenWindow();
        ActivateTab("Diagnostic");
        Click(&Page(), IDC_START_TEST);
        WaitForIdle();
        EXPECT_TRUE(Idle()) << c.fault;
        // The keys used in Counts are also the names in the report, so each pair of fields is
        // matched by name and not by position.
        for (const auto& [test, counts] : Counts()) {
            EXPECT_EQ(counts.first, report["counts"][test]["pass"].get<int>()) << c.fault << test;
            EXPECT_EQ(counts.second, report["counts"][test]["fail"].get<int>()) << c.fault << test;
        }
        // The report holds the lines as a list, while the page shows one text with a line break
        // after each, the last one included.
        std::string lines;
        for (const auto& line : report["summary"])
            lines += line.get<std::string>() + "\n";
        EXPECT_EQ(Summary(), lines) << c.fault;
        EXPECT_EQ(report["verdict"], c.lastLine) << c.fault;
        CloseWindow();
    }
}

// A host adapter's page as its driver offers: e1000e's four rows and its interrupt test below
// them, mlx5's two rows with the others greyed and its speed and health tests below; nothing
// overlaps, and the page grows to hold the rows.
TEST_F(DiagnosticPageTest, AHostAdaptersPageFollowsItsDriver) {
    const struct {
        const char* driver;
        std::vector<std::string> tests;
        std::vector<int> greyed;
        size_t otherRows;
    } cases[] = {
        {"e1000e",
         {"Register test  (offline)", "Eeprom test    (offline)", "Interrupt test (offline)",
          "Loopback test  (offline)", "Link test   (on/offline)"},
         {},
         1},
        {"mlx5_core",
         {"Link Test", "Speed Test", "Health Test", "Loopback Test"},
         {IDC_TEST_REGISTER, IDC_TEST_EEPROM},
         2},
    };
    // Measured before a host layout is applied. It is the value that each host layout must exceed
    // and that the page must return to at the end.
    const int familyHeight = Page().m_nNaturalHeight;
    for (const auto& c : cases) {
        // The offer is put together by hand, so neither driver has to be present on the machine;
        // eth0 is just a name handed on to the plan.
        hardware::linuxhost::DriverOffer offer;
        offer.driver = c.driver;
        // Whether a test needs the adapter offline is worked out from its name, so the spelling in
        // the table matters.
        for (const auto& name : c.tests)
            offer.selfTests.push_back({name, hardware::linuxhost::NeedsOffline(name)});
        offer.phy = offer.hardware = true;
        Page().LayOut(
            core::HostDiagPlan{"eth0", hardware::linuxhost::PlanHostTests(offer, "eth0")});
        for (int id : {IDC_TEST_REGISTER, IDC_TEST_EEPROM, IDC_TEST_LOOPBACK, IDC_TEST_LINK}) {
            const bool greyed = std::count(c.greyed.begin(), c.greyed.end(), id) > 0;
            EXPECT_EQ(IsEnabled(&Page(), id), !greyed) << c.driver << " " << id;
            if (greyed) {
                // A greyed row must explain itself, so its tooltip has to mention the driver.
                EXPECT_NE(Page().GetDlgItem(id)->toolTip().toStdString().find(c.driver),
                          std::string::npos);
            }
        }
        std::vector<QWidget*> shown;
        // Takes direct children that would be seen if the page itself were shown. Hidden rows are
        // left out because they may share a place with others.
        for (QObject* child : Page().children())
            if (auto* widget = qobject_cast<QWidget*>(child);
                widget && widget->isVisibleTo(&Page()))
                shown.push_back(widget);
        // Starting the inner loop after i compares each pair once and no widget with itself; 4
        // widgets give 6 comparisons. The rectangles can be compared directly because they share
        // one parent.
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << c.driver << ": " << shown[i]->accessibleName().toStdString() << " ("
                    << shown[i]->metaObject()->className() << ") and "
                    << shown[j]->accessibleName().toStdString() << " ("
                    << shown[j]->metaObject()->className() << ")";
        // Qt's bottom is the top plus the height minus 1, so a widget that ends exactly at the
        // page's height passes.
        for (QWidget* widget : shown)
            EXPECT_LE(widget->geometry().bottom(), Page().m_nNaturalHeight) << c.driver;
        EXPECT_GT(Page().m_nNaturalHeight, familyHeight) << c.driver;
        // Pictures are saved when this variable is set; without it the test writes none, and the
        // checks are the same either way.
        if (const char* shots = std::getenv("PROBIX_SHOTS_DIR"))
            Page().grab().save(QString(shots) + "/host-" + c.driver + ".png");
    }
    // No plan means the family's own layout. It must undo both effects of the last host layout,
    // the added height and the greyed rows.
    Page().LayOut(std::nullopt);
    EXPECT_EQ(Page().m_nNaturalHeight, familyHeight);
    EXPECT_TRUE(IsEnabled(&Page(), IDC_TEST_REGISTER));
}

} // namespace
