// The General page and the Details dialog on the default lab: values, formatting rules, the
// refresh, the tray icon check box and the main window's growth.
#include "support/window_fixture.h"

#include "core/device_details.h"
#include "framework/list_view.h"
#include "framework/timer_host.h"
#include "pages/details_dialog.h"
#include "pages/general_page.h"
#include "pages/rate_graph.h"
#include "platform/clock.h"
#include "platform/registry/registry.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The window is not opened during set-up, so a test can change the lab before the document and the
// pages first look at it.
class GeneralPageTest : public testsupport::WindowTest {
protected:
    CGeneralPage& Page() { return *View().m_pGeneralPage; }
    // Reads the value column of the four statistics rows. The texts are empty until the first
    // refresh, and std::stoull throws on an empty string, so a test that compares numbers must
    // refresh first.
    std::vector<std::string> Counters() {
        std::vector<std::string> texts;
        for (int row = 0; row < 4; ++row)
            texts.push_back(framework::ListViewGetItemText(Page().m_pStatList, row, 1));
        return texts;
    }
    std::string Status() {
        return Text(&Page(), IDC_MAC_ADDRESS) + " | " + Text(&Page(), IDC_IP_ADDRESS) + " | " +
               Text(&Page(), IDC_LINK_STATUS) + " | " + Text(&Page(), IDC_SPEED);
    }
};

TEST(GeneralStatusRules, CountersAsTheRowShowsThem) {
    struct Case {
        BYTE flags;
        const char* label;
        DWORD lo, hi;
        std::uint64_t shown;
    };
    const BYTE pci = ADAPTER_FLAG_PCI | ADAPTER_FLAG_PROTOCOL;
    // On a PCI adapter Error(Send) is shown one lower than it is read: 5 gives 4, while 0 stays 0
    // instead of wrapping. The one is taken from the joined 64-bit value, so hi 1 and lo 0, which
    // is 4294967296, gives 4294967295. Other rows, and adapters without the PCI flag, are shown as
    // read.
    const Case cases[] = {
        {pci, "Error(Send)", 0, 0, 0},
        {pci, "Error(Send)", 5, 0, 4},
        {pci, "Error(Send)", 0, 1, 4294967295ull},
        {pci, "Packet Sent", 0, 1, 4294967296ull},
        {pci, "Packet Received", 5, 0, 5},
        {ADAPTER_FLAG_PROTOCOL, "Error(Send)", 5, 0, 5},
        // A 64-bit answer is shown whole for every adapter; a 32-bit one leaves hi at 0.
        {ADAPTER_FLAG_PROTOCOL, "Packet Sent", 7, 1, 4294967303ull},
        {ADAPTER_FLAG_PROTOCOL, "Packet Sent", 7, 0, 7},
    };
    // An unknown label yields a default row rather than a failure here, so the labels in the cases
    // must match those of StatisticsRows() exactly.
    auto row = [](const std::string& label) {
        for (const CStatItem& known : core::StatisticsRows())
            if (known.m_strLabel == label)
                return known;
        return CStatItem{};
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::ShownCounter(c.flags, row(c.label), c.lo, c.hi), c.shown)
            << c.label << " hi " << c.hi << " lo " << c.lo;
    // Speeds arrive in units of 100 bit/s, so 10000 units make one Mbps: 100000 / 10000 = 10. A
    // value that leaves a remainder, such as 12345, counts as unknown, and so does 0.
    EXPECT_EQ(core::SpeedText(100000), "10 Mbps");
    EXPECT_EQ(core::SpeedText(1000000), "100 Mbps");
    EXPECT_EQ(core::SpeedText(10000000), "1000 Mbps");
    EXPECT_EQ(core::SpeedText(25000000), "2500 Mbps");
    EXPECT_EQ(core::SpeedText(100000000), "10000 Mbps");
    EXPECT_EQ(core::SpeedText(0), "Unknown");
    EXPECT_EQ(core::SpeedText(12345), "Unknown"); // no whole number of Mbps
}

TEST_F(GeneralPageTest, ASupportedAdapterLiveWithItsCounters) {
    OpenWindow();
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"General", "Driver", "Setting", "Diagnostic"}));
    EXPECT_EQ(ActiveTab(), "General");
    EXPECT_TRUE(Page().IsTimerRunning(kGeneralRefreshTimer));
    EXPECT_TRUE(IsShown(&Page(), IDC_MORE_INFORMATION));
    EXPECT_EQ(Counters(), (std::vector<std::string>{"", "", "", ""})) << "until the first refresh";
    Page().Refresh();
    EXPECT_EQ(Status(), "00:1D:9A:44:20:01 | 192.168.20.21 | Connected | 1000 Mbps");
    const auto first = Counters();
    // The lab's counters follow this clock, so moving it one second makes them grow without any
    // real waiting.
    platform::AdvanceClock(1000);
    Page().Refresh();
    EXPECT_GT(std::stoull(Counters()[0]), std::stoull(first[0])) << "packets keep coming";
    EXPECT_TRUE(IsChecked(&Page(), IDC_SHOW_TRAY_ICON));
}

// Nobody sees the page while the window sits hidden in the tray: it does not refresh then, and
// shows current values at once when the window comes back.
TEST_F(GeneralPageTest, NoRefreshWhileTheWindowIsHidden) {
    OpenWindow();
    frame->show();
    ASSERT_TRUE(Page().IsTimerRunning(kGeneralRefreshTimer));
    Page().Refresh();
    frame->hide();
    EXPECT_FALSE(Page().IsTimerRunning(kGeneralRefreshTimer));
    const auto before = Counters();
    platform::AdvanceClock(1000);
    // Gives a timer that was wrongly left running the chance to fire; unchanged counters then show
    // that nothing refreshed the page.
    QApplication::processEvents();
    EXPECT_EQ(Counters(), before);
    frame->show();
    EXPECT_TRUE(Page().IsTimerRunning(kGeneralRefreshTimer));
    // No Refresh() is called after the show, so a higher count can only come from the show itself.
    EXPECT_GT(std::stoull(Counters()[0]), std::stoull(before[0])) << "refreshed as it shows";
    // Started hidden (/hw): the page was never shown, and its first tick stops the refresh.
    frame->hide();
    frame->show();
    frame->hide();
    // Calls the handlers directly, as no real tick can be waited for. Whatever the activation does
    // with the timer, a tick that finds the window hidden must leave it stopped.
    Page().OnSetActive();
    Page().OnTimer(kGeneralRefreshTimer);
    EXPECT_FALSE(Page().IsTimerRunning(kGeneralRefreshTimer));
}

TEST_F(GeneralPageTest, TheGraphDrawsEachSecondsRatesOnlyWhileShown) {
    OpenWindow();
    frame->show();
    pages::RateGraph& graph = *Page().m_pRateGraph;
    // A second of refreshes gives the first rate; the lab counts once a second.
    for (int i = 0; i < 12; ++i) {
        platform::AdvanceClock(kGeneralRefreshMs);
        Page().Refresh();
    }
    // Thirteen refreshes leave eight samples: a rate needs a reading from a second before, and the
    // first five refreshes have none to compare with.
    EXPECT_EQ(graph.Count(), 1 + 12 - 5) << "the show's own refresh, then twelve";
    EXPECT_GE(graph.Top(), 10.0);
    frame->hide();
    // Hiding empties the graph, so the next show starts afresh instead of spreading the packets of
    // the hidden time over one sample.
    EXPECT_EQ(graph.Count(), 0) << "a gap nobody saw is not drawn as a rate";
    platform::AdvanceClock(5000);
    QApplication::processEvents();
    EXPECT_EQ(graph.Count(), 0) << "not fed while hidden";
}

TEST(RateGraphScale, BurstsAndIdleBothRead) {
    // The top of the scale is the smallest 1, 2 or 5 times a power of ten that holds the busiest
    // rate, and at least 10. A rate equal to a step stays on it: 10 gives 10, 11 gives 20, 180
    // gives 200, and 201 gives 500.
    const struct {
        double busiest;
        double top;
    } cases[] = {{0, 10},    {3, 10},     {10, 10},     {11, 20},    {180, 200},
                 {201, 500}, {999, 1000}, {1001, 2000}, {1.2e6, 2e6}};
    for (const auto& c : cases) {
        pages::RateGraph graph;
        graph.AddSample(c.busiest, 0, std::nullopt);
        // The third argument is the optional error rate. Neither a missing one nor a 0 may switch
        // the error line on.
        graph.AddSample(-50, 1, 0); // a counter that went back draws nothing, not a dip
        EXPECT_EQ(graph.Top(), c.top) << c.busiest;
        EXPECT_FALSE(graph.ShowsErrors());
    }
    pages::RateGraph graph;
    graph.AddSample(1, 1, 0.5);
    EXPECT_TRUE(graph.ShowsErrors()) << "errors are drawn once there are any";
    // The graph holds at most kSamples samples, so this many new ones push out the single sample
    // with errors. Count() stays at the limit although one more was added.
    for (int i = 0; i < pages::RateGraph::kSamples; ++i)
        graph.AddSample(0, 0, 0);
    EXPECT_FALSE(graph.ShowsErrors()) << "a minute later they are gone from the graph";
    EXPECT_EQ(graph.Count(), pages::RateGraph::kSamples);
}

TEST_F(GeneralPageTest, TheLinkAndTheAddressAsTheLabChanges) {
    OpenWindow();
    // The device is found by its MAC address, which stays as it is. Without a link the speed has
    // no meaning either, so three of the four texts turn to Unknown.
    ChangeDevice(testsupport::kFirstMac, [](auto& d) {
        d.cablePlugged = false;
        d.ipv4.clear();
    });
    Page().Refresh();
    EXPECT_EQ(Status(), "00:1D:9A:44:20:01 | Unknown | Disconnected | Unknown")
        << "a pulled cable is seen at the next refresh, and no address is no failure";
    EXPECT_NE(Counters()[0], "Unknown") << "the counters still refresh";
}

TEST_F(GeneralPageTest, AnotherVendorsAdapterGetsTheGeneralPageAlone) {
    OpenWindow();
    ChangeDevice("00:1B:21:3A:4F:10", [](auto& d) {
        d.counters.wide = true;
        // The start value is 4294967296 + 5 = 4294967301; a reading cut to 32 bits would show 5. A
        // rate of 0 per second keeps the count still, so the exact text can be compared.
        d.counters.start[0] = (1ull << 32) + 5;
        d.counters.perSecond[0] = 0;
    });
    SelectAdapter(2);
    EXPECT_EQ(Tabs(), std::vector<std::string>{"General"});
    EXPECT_FALSE(IsShown(&Page(), IDC_MORE_INFORMATION));
    Page().Refresh();
    EXPECT_EQ(Text(&Page(), IDC_MAC_ADDRESS), "00:1B:21:3A:4F:10");
    EXPECT_EQ(Counters()[0], "4294967301") << "a 64-bit counter is shown whole";
}

TEST_F(GeneralPageTest, NoAdapterAtAll) {
    // The lab is emptied before the window opens, so the page starts without an adapter instead of
    // losing one it had.
    ChangeLab([](hardware::sim::Lab& lab) { lab.devices.clear(); });
    OpenWindow();
    EXPECT_EQ(Tabs(), std::vector<std::string>{"General"});
    EXPECT_EQ(Status(), "Unknown | Unknown | Unknown | Unknown");
    EXPECT_EQ(Counters(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_FALSE(Page().IsTimerRunning(kGeneralRefreshTimer));
    Page().Refresh();
    EXPECT_EQ(Status(), "Unknown | Unknown | Unknown | Unknown") << "a refresh changes nothing";
}

TEST_F(GeneralPageTest, TheTrayIconCheckBoxWithAndWithoutTheSettingsKey) {
    OpenWindow();
    // The box starts checked, so this click clears it; the new state must reach both the document
    // and the registry.
    Click(&Page(), IDC_SHOW_TRAY_ICON);
    EXPECT_EQ(doc->m_bShowTrayIcon, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", &key), ERROR_SUCCESS);
    char text[8] = {};
    DWORD size = sizeof text, type = 0;
    ASSERT_EQ(
        RegQueryValueExA(key, "ShowTrayIcon", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::string(text), "0");
    // The setting is stored as a string, not a DWORD: one digit and its terminating zero make two
    // bytes.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(type, REG_SZ);
    // The icon is looked at only after the main window's tray timer handler has run, called here
    // by hand instead of waiting for it.
    frame->OnTimer(kTrayTimer);
    EXPECT_FALSE(framework::IsTrayIconShown(reinterpret_cast<HWND>(frame.get()), kTrayIconId));

    RegCloseKey(key);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420");
    Click(&Page(), IDC_SHOW_TRAY_ICON);
    EXPECT_TRUE(IsChecked(&Page(), IDC_SHOW_TRAY_ICON)) << "the box keeps what the user gave it";
    EXPECT_EQ(doc->m_bShowTrayIcon, 0) << "without the key the document keeps its value";
    // RegOpenKeyA never creates a key, so this check cannot bring about what it looks for.
    EXPECT_NE(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", &key), ERROR_SUCCESS)
        << "the key is not made";
}

TEST_F(GeneralPageTest, TheMainWindowGrowsToHoldThePageOnly) {
    OpenWindow();
    const QSize page = Page().size();
    EXPECT_EQ(frame->size(), QSize(page.width() + 230, page.height() + 120))
        << "575 x 420 is too small for the page";
    // One start is too small in both directions and must grow to the page plus 230 x 120; the
    // other already has room and must keep its size, since the window never shrinks to fit.
    for (const QSize start : {QSize(300, 200), QSize(900, 700)}) {
        CMainFrame other(doc.get());
        other.resize(start);
        CGeneralPage general;
        general.Create(&other);
        general.OnInitialUpdate();
        EXPECT_EQ(other.size(), start.width() > 600 ? start : general.size() + QSize(230, 120));
    }
}

TEST(DetailsRows, TheSevenRowsFromTheConfigurationCopy) {
    BYTE config[protocol::kPciConfigBlockSize] = {};
    // The configuration space begins after the block's own header, so the offsets below are the
    // standard PCI ones, counted from here.
    BYTE* space = config + protocol::kPciConfigHeaderSize;
    // PCI fields are little-endian: 9A 1D reads as vendor 1D9A, and 20 44 as device 4420.
    const BYTE header[] = {0x9A, 0x1D, 0x20, 0x44};
    std::memcpy(space, header, sizeof header);
    space[0x08] = 0x20;
    // The register reads 0000E801. Bit 0 only marks an I/O address and is not part of it, so the
    // row shows E800.
    const BYTE bar[] = {0x01, 0xE8, 0x00, 0x00};
    std::memcpy(space + 0x10, bar, sizeof bar);
    const BYTE subsystem[] = {0x9A, 0x1D, 0x01, 0x00};
    std::memcpy(space + 0x2C, subsystem, sizeof subsystem);
    // The interrupt is the one row shown in decimal: 0x0B becomes 11.
    space[0x3C] = 0x0B;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Vendor ID", "1D9A"},     {"Device ID", "4420"}, {"SubVendor ID", "1D9A"},
        {"SubSystem ID", "0001"},  {"Revision ID", "20"}, {"IO Base Address", "E800"},
        {"Interrupt Number", "11"}};
    const auto rows = core::DeviceDetailsRows(config);
    // Stops the test on a wrong count, as the loop would otherwise index past the end of the
    // expected rows.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::make_pair(rows[i].item, rows[i].value), expected[i]);
    // These bytes read as 00010001; without the marker bit that is 10000 in hexadecimal, five
    // digits that must not be cut to four.
    std::memcpy(space + 0x10, "\x01\x00\x01\x00", 4);
    EXPECT_EQ(core::DeviceDetailsRows(config)[5].value, "10000")
        << "wider than four digits in full";
}

TEST_F(GeneralPageTest, MoreInformationOpensTheDetailsOfTheAdapter) {
    OpenWindow();
    std::vector<std::string> shown;
    // The dialog is modal, so the click below does not return until it closes. The check is queued
    // beforehand and runs inside the dialog's own event loop, which also keeps the captured locals
    // alive.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CDetailsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Details");
        auto* list = qobject_cast<QTreeWidget*>(dialog->GetDlgItem(IDC_DETAILS_LIST));
        for (int row = 0; row < framework::ListViewGetItemCount(list); ++row)
            shown.push_back(framework::ListViewGetItemText(list, row, 0) + "=" +
                            framework::ListViewGetItemText(list, row, 1));
        // Without this the dialog would stay open and the click would never return.
        dialog->accept();
    });
    Click(&Page(), IDC_MORE_INFORMATION);
    // Also catches a dialog that never appeared, and must come before the rows are indexed.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0], "Vendor ID=1D9A");
    EXPECT_EQ(shown[1], "Device ID=4420");
    EXPECT_EQ(shown[5], "IO Base Address=E800");
}

} // namespace
