// The whole window: the tab sets of the property view, the adapter tree, the main frame with
// its tray icon, menus, requests from other programs and the start-up launch.
#include "support/window_fixture.h"

#include "core/startup_launch.h"
#include "framework/tray_icon.h"
#include "pages/diagnostic_page.h"
#include "pages/general_page.h"
#include "pages/setting_page.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "platform/services/services.h"
#include "protocol/driver_protocol.h"
#include "protocol/main_window.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <cstdlib>
#include <fstream>

namespace {

class MainFrameTest : public testsupport::WindowTest {
protected:
    // Sends the autostart entry to a folder beside the lab's root, so that switching the start-up
    // launch never touches the real configuration of whoever runs the tests.
    void SetUp() override {
        WindowTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (Root().parent_path() / "config").c_str(), 1);
    }
    // The variable is removed last, so anything the window does while it is taken down still sees
    // the test's folder.
    void TearDown() override {
        WindowTest::TearDown();
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Asks the tray layer by window and icon id, independently of the frame's own m_bTrayIconAdded
    // flag.
    bool IconShown() {
        return framework::IsTrayIconShown(reinterpret_cast<HWND>(frame.get()), kTrayIconId);
    }
    // Matches the whole text, ampersand included, and gives null when no item has it. Items whose
    // text changes with the state, such as Enable and Disable, have to be looked up again after
    // the menu is updated.
    QAction* TrayItem(const char* text) {
        for (QAction* action : frame->TrayMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // Searches one level below the menu bar and relies on each entry of the bar having a menu.
    QAction* MainMenuItem(const char* text) {
        for (QAction* menu : frame->menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
        return nullptr;
    }
    void SetSetting(const char* key, const char* name, const char* value) {
        HKEY handle = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr);
        RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
        RegCloseKey(handle);
    }
    // The text starts as "(absent)", so a missing Run key reads the same as a switched-off
    // start-up launch.
    std::string RunValue() {
        HKEY key = nullptr;
        std::string text = "(absent)";
        if (RegOpenKeyA(HKEY_LOCAL_MACHINE, protocol::settings::kRunKey, &key) == ERROR_SUCCESS) {
            platform::QueryTextValue(key, "Probix4420", 260, text);
            RegCloseKey(key);
        }
        return text;
    }
};

TEST_F(MainFrameTest, TheWindowAsItOpens) {
    OpenWindow();
    EXPECT_EQ(frame->windowTitle().toStdString(),
              "Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program");
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), " ");
    EXPECT_EQ(MainMenuItem("E&xit")->statusTip().toStdString(),
              "Quit the application; prompts to save documents");
    EXPECT_NE(MainMenuItem("&About Probix4420..."), nullptr);
    EXPECT_EQ(Tree().topLevelItemCount(), 1);
    EXPECT_EQ(Tree().topLevelItem(0)->text(0).toStdString(), "Network Adapters");
    EXPECT_EQ(Tree().topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(Tree().topLevelItem(0)->child(2)->text(0).toStdString(),
              "Intel(R) 82574L Gigabit Network Connection");
    EXPECT_TRUE(IconShown());
    EXPECT_TRUE(frame->IsTimerRunning(kTrayTimer));
}

TEST_F(MainFrameTest, TheTreeSelectsTheCurrentAdapterAndFollowsClicks) {
    // Moves the third device to the front, so the order 0, 1, 2 becomes 2, 0, 1. The other
    // vendor's adapter now comes first, and the first one of the family is at index 1. This must
    // happen before the window opens and picks its current adapter.
    ChangeLab([](hardware::sim::Lab& lab) {
        std::rotate(lab.devices.begin(), lab.devices.begin() + 2, lab.devices.begin() + 3);
    });
    OpenWindow();
    ASSERT_EQ(doc->GetCurrentIndex(), 1) << "the first adapter of the family";
    EXPECT_TRUE(Tree().topLevelItem(0)->isExpanded());
    EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0)->child(1));
    EXPECT_EQ(Tabs().size(), 4u);

    // Index -1 selects the tree's root; the document keeps its current adapter and the tabs stay.
    SelectAdapter(-1);
    EXPECT_EQ(doc->GetCurrentIndex(), 1) << "the root is no adapter";
    EXPECT_EQ(Tabs().size(), 4u);

    SelectAdapter(0);
    EXPECT_EQ(doc->GetCurrentIndex(), 0);
    EXPECT_EQ(Tabs(), std::vector<std::string>{"General"});
    View().m_pGeneralPage->Refresh();
    EXPECT_EQ(Text(View().m_pGeneralPage, IDC_MAC_ADDRESS), "00:1B:21:3A:4F:10");
}

TEST_F(MainFrameTest, LeavingTheSettingTabForAnotherVendorsAdapterAndBack) {
    OpenWindow();
    ActivateTab("Setting");
    // The list must be filled before the adapter is left, otherwise the later count of 11 could
    // not show that a new list was built instead of the old one being extended.
    ASSERT_FALSE(View().m_pSettingPage->m_params.empty());
    SelectAdapter(2);
    EXPECT_EQ(Tabs(), std::vector<std::string>{"General"});
    // The pointer must be null once the tab is gone, so code that reaches for the page has to
    // check it first.
    EXPECT_EQ(View().m_pSettingPage, nullptr);
    EXPECT_EQ(ActiveTab(), "General");
    SelectAdapter(1);
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"General", "Driver", "Setting", "Diagnostic"}));
    ActivateTab("Setting");
    EXPECT_EQ(View().m_pSettingPage->m_params.size(), 11u) << "a fresh list for the new adapter";
    // The root leaves adapter 1 current, so choosing adapter 1 again is no change of index. The
    // tab still goes from Setting back to General, which shows that the change was carried out in
    // full.
    SelectAdapter(-1);
    SelectAdapter(1);
    EXPECT_EQ(ActiveTab(), "General")
        << "the current adapter chosen again after the root runs the whole change";
}

TEST_F(MainFrameTest, TheTreeIsDisabledWhileBusy) {
    OpenWindow();
    // The flag is a plain field and setting it notifies nobody; the tree follows only when
    // UpdateAllViews runs, both on the way in and on the way out.
    doc->m_bBusy = TRUE;
    doc->UpdateAllViews(nullptr);
    EXPECT_FALSE(Tree().isEnabled());
    doc->m_bBusy = FALSE;
    EXPECT_FALSE(Tree().isEnabled()) << "until the next update";
    doc->UpdateAllViews(nullptr);
    EXPECT_TRUE(Tree().isEnabled());
}

TEST_F(MainFrameTest, ClosingHidesWhileTheIconIsShownAndTheTrayBringsItBack) {
    OpenWindow();
    frame->show();
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(doc->IsClosed());
    // A double-click on the icon toggles the window: here it shows the hidden window, and further
    // down the same message hides it again.
    frame->OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(frame->isVisible());
    MainMenuItem("E&xit")->trigger();
    EXPECT_FALSE(frame->isVisible()) << "the main menu's Exit only hides";
    EXPECT_FALSE(doc->IsClosed());
    // The show request comes with id 0, not the icon's id, and must be obeyed all the same.
    frame->OnTrayNotify(0, TRAY_REQUEST_SHOW);
    EXPECT_TRUE(frame->isVisible());
    frame->OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(frame->isVisible());

    TrayItem("E&xit")->trigger();
    EXPECT_TRUE(doc->IsClosed()) << "Exit in the tray menu ends the program";
    EXPECT_FALSE(IconShown());
    // Exit turns the icon off in the document only, while the stored setting read back below is
    // still "1". Saving the 0 would leave the next start without its icon.
    EXPECT_EQ(doc->m_bShowTrayIcon, 0);
    HKEY key = nullptr;
    std::string shown;
    RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", &key);
    platform::QueryTextValue(key, "ShowTrayIcon", 255, shown);
    RegCloseKey(key);
    EXPECT_EQ(shown, "1") << "only in memory";
}

TEST_F(MainFrameTest, WithoutAnIconClosingEnds) {
    struct Case {
        const char* name;
        const char* showTrayIcon;
        bool trayAvailable;
    };
    for (const Case& c :
         {Case{"tray icon off", "0", true}, Case{"no notification area", "1", false}}) {
        // Setting and probe both have to be in place before the window opens, because that is when
        // the icon is first tried.
        SetSetting("SOFTWARE\\Probix4420", "ShowTrayIcon", c.showTrayIcon);
        // Captures by value, so the probe holds its own copy of the case and does not depend on
        // the loop variable.
        framework::SetTrayProbe([=] { return c.trayAvailable; });
        OpenWindow();
        EXPECT_FALSE(IconShown()) << c.name;
        // A tick of the timer must not bring an icon in either case, or the close that follows
        // would only hide the window.
        frame->OnTimer(kTrayTimer);
        frame->close();
        EXPECT_TRUE(doc->IsClosed()) << c.name;
        CloseWindow();
        SetSetting("SOFTWARE\\Probix4420", "ShowTrayIcon", "1");
        // The probe is shared by the whole process, so the one that finds a tray is put back for
        // whatever runs next.
        framework::SetTrayProbe([] { return true; });
    }
}

TEST_F(MainFrameTest, ATrayThatComesLaterAndOneThatNeverComes) {
    framework::SetTrayProbe([] { return false; });
    OpenWindow();
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(),
              "This desktop has no notification area: closing the window ends the program.");
    EXPECT_FALSE(frame->m_bTrayIconAdded);
    framework::SetTrayProbe([] { return true; });
    // The tick is called directly, so the test need not wait for the real timer.
    frame->OnTimer(kTrayTimer);
    EXPECT_TRUE(IconShown()) << "tried again on the next tick";
    EXPECT_TRUE(frame->m_bTrayIconAdded);
}

TEST_F(MainFrameTest, TheTrayTickSleepsWhileTheWindowIsHiddenInTheTray) {
    framework::SetTrayProbe([] { return false; });
    OpenWindow();
    // Being hidden is not enough to stop the timer: without an icon it must keep running, as only
    // a tick can notice that a tray has appeared.
    frame->hide();
    EXPECT_TRUE(frame->IsTimerRunning(kTrayTimer)) << "hidden, waiting for a tray to come";
    framework::SetTrayProbe([] { return true; });
    // This tick adds the icon and, with the window hidden, also stops the timer. Showing the
    // window has to start it again, or later changes to the icon setting would go unnoticed.
    frame->OnTimer(kTrayTimer);
    EXPECT_TRUE(IconShown());
    EXPECT_FALSE(frame->IsTimerRunning(kTrayTimer)) << "hidden with its icon: nothing to do";
    frame->show();
    EXPECT_TRUE(frame->IsTimerRunning(kTrayTimer)) << "the check box can change again";
}

TEST_F(MainFrameTest, DriversNotReadyMeansNoIcon) {
    // Document and frame are built by hand instead of through OpenWindow, so that the flag is
    // already 0 when the frame is constructed. With no icon, closing then ends the program.
    doc = std::make_unique<CProbix4420Doc>();
    doc->m_bDriversReady = 0;
    frame = std::make_unique<CMainFrame>(doc.get());
    frame->OnTimer(kTrayTimer);
    EXPECT_FALSE(IconShown());
    frame->close();
    EXPECT_TRUE(doc->IsClosed());
}

TEST_F(MainFrameTest, EverythingWaitsWhileTestsRun) {
    OpenWindow();
    frame->show();
    doc->m_bBusy = TRUE;
    frame->close();
    MainMenuItem("E&xit")->trigger();
    // Each of the three would have a visible effect when idle: hiding the window, ending the
    // program, or writing a Run value. The checks below look for one effect each.
    for (LPARAM request : {LPARAM(WM_LBUTTONDBLCLK), TRAY_REQUEST_EXIT, TRAY_REQUEST_SWITCH_LAUNCH})
        frame->OnTrayNotify(kTrayIconId, request);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(doc->IsClosed());
    EXPECT_EQ(RunValue(), "(absent)");
    // A busy frame ignores close, so the flag is cleared before the fixture takes the window down.
    doc->m_bBusy = FALSE;
}

TEST_F(MainFrameTest, TheTrayMenusCommandStates) {
    const std::string programs = (Root().parent_path() / "programs").string();
    std::filesystem::create_directories(programs);
    struct Case {
        const char* appDir;
        bool programFile;
        bool enabled;
    };
    // The start-up command needs both a folder in AppDir and the program file inside it: an empty
    // setting greys it, a folder without the file still does, and only the third case enables it.
    for (const Case& c :
         {Case{"", false, false}, Case{"programs", false, false}, Case{"programs", true, true}}) {
        // Clears what an earlier case or run left behind; removing a file that does not exist is
        // no error.
        std::filesystem::remove(std::filesystem::path(programs) / "Probix4420");
        if (c.programFile)
            std::ofstream(std::filesystem::path(programs) / "Probix4420") << "#!/bin/sh\n";
        // The case's appDir only says whether the setting is filled; the value written is the full
        // path of the temporary folder.
        SetSetting("SOFTWARE\\Probix4420", "AppDir", *c.appDir ? programs.c_str() : "");
        OpenWindow();
        frame->show();
        // The enabled states are computed by this call, so it is repeated after the window is
        // hidden.
        frame->UpdateTrayMenu();
        EXPECT_FALSE(TrayItem("&Launch")->isEnabled()) << "greyed while the window shows";
        EXPECT_EQ(TrayItem("&Enable Start Up Launch")->isEnabled(), c.enabled) << c.appDir;
        frame->hide();
        frame->UpdateTrayMenu();
        EXPECT_TRUE(TrayItem("&Launch")->isEnabled());
        CloseWindow();
    }
}

TEST_F(MainFrameTest, TheStartUpLaunchAndTheAutostartEntryTogether) {
    // The space in the folder name is deliberate: without quotes, both the Run value and the Exec
    // line would break the path in two.
    const std::string programs = (Root().parent_path() / "my programs").string();
    std::filesystem::create_directories(programs);
    std::ofstream(std::filesystem::path(programs) / "Probix4420") << "#!/bin/sh\n";
    SetSetting("SOFTWARE\\Probix4420", "AppDir", programs.c_str());
    OpenWindow();
    // The request is a switch, so from the off state it turns the launch on, and the registry
    // value and the autostart file must appear together.
    frame->OnTrayNotify(0, TRAY_REQUEST_SWITCH_LAUNCH);
    EXPECT_EQ(doc->m_bStartupLaunch, 1);
    EXPECT_EQ(RunValue(), "\"" + programs + "\\Probix4420\" /hw")
        << "quoted: the folder has a space";
    const auto autostart = core::AutostartFile();
    ASSERT_TRUE(std::filesystem::exists(autostart));
    // The same program is written in two forms: the Run value joins folder and file with a
    // backslash, the desktop entry with a slash. The prefix "." is relative to the entry's Path,
    // which is the lab's root, so the two lines only work as a pair.
    const std::string entry = ReadText(autostart);
    EXPECT_NE(entry.find("Exec=env PROBIX_PREFIX=. \"" + programs +
                         "/Probix4420\" /hw\nPath=" + Root().string() + "\n"),
              std::string::npos)
        << entry;
    frame->UpdateTrayMenu();
    EXPECT_NE(TrayItem("&Disable Start Up Launch"), nullptr);

    // Triggering the item must undo both halves; an autostart file left behind would still launch
    // the program at login.
    TrayItem("&Disable Start Up Launch")->trigger();
    EXPECT_EQ(doc->m_bStartupLaunch, 0);
    EXPECT_EQ(RunValue(), "(absent)");
    EXPECT_FALSE(std::filesystem::exists(autostart));
}

TEST_F(MainFrameTest, RequestsPostedByAnotherProgram) {
    OpenWindow();
    // Another process finds the window by its title, so this text has to equal the title the frame
    // sets. The quotes keep the spaces in the path and the title together in the shell.
    const std::string post = std::string(PREFIXCTL_PATH) + " --prefix '" + Root().string() +
                             "' post 'Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program' ";
    // Exit code 0 tells only that the message was posted. The frame handles it once its event loop
    // runs, so the effect is waited for instead of checked at once.
    ASSERT_EQ(testsupport::RunCommand(post + "0x401 0 0x5678").exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }));
    ASSERT_EQ(testsupport::RunCommand(post + "0x312 0 0").exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return IsShown(View().m_pDiagnosticPage, IDC_EXTERNAL_LOOPBACK);
    })) << "the hot-key message shows External Loopback";
    // The last request ends the program, so it has to come after the others.
    ASSERT_EQ(testsupport::RunCommand(post + "0x401 0 0x9ABC").exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return doc->IsClosed(); }));
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName))
        << "the drivers are unloaded";
}

} // namespace
