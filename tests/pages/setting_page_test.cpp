// The Setting page: the list in the locale's order, one editor at a time, values committed on
// a change of selection and written with one restart on Modify.
#include "support/window_fixture.h"

#include "framework/list_box.h"
#include "framework/spin_button_ctrl.h"
#include "pages/setting_page.h"
#include "platform/registry/registry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

namespace {

// Drives the Setting page of a real window through its control IDs and reads back what the
// controls show. The helpers turn list rows, editors and the spin range into plain strings and
// numbers, so a test can compare a whole state in one line.
class SettingPageTest : public testsupport::WindowTest {
protected:
    // The base set-up runs first, so the window opens on the machine state it prepares.
    void SetUp() override {
        WindowTest::SetUp();
        OpenWindow();
    }
    CSettingPage& Page() { return *View().m_pSettingPage; }
    QListWidget& List() { return *qobject_cast<QListWidget*>(Page().GetDlgItem(IDC_PARAM_LIST)); }
    // The adapter is selected before the tab opens, so the page loads that adapter's properties. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void ShowSettingsOf(int adapter) {
        SelectAdapter(adapter);
        ActivateTab("Setting");
        ASSERT_EQ(ActiveTab(), "Setting");
    }
    // Reads the rows from top to bottom, so comparing the result checks the order as well as the
    // names.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < List().count(); ++i)
            names.push_back(framework::ListBoxGetText(&List(), i));
        return names;
    }
    // With no row selected the answer is an empty string, and the list is not asked for the text
    // of row -1.
    std::string Selected() {
        const int row = framework::ListBoxGetCurSel(&List());
        return row < 0 ? "" : framework::ListBoxGetText(&List(), row);
    }
    // Chooses a property in the list as a click does.
    void Choose(const std::string& name) {
        // A name the list does not hold leaves the selection as it was, and the assertion below
        // then reports it.
        for (int i = 0; i < List().count(); ++i)
            if (framework::ListBoxGetText(&List(), i) == name)
                List().setCurrentRow(i);
        ASSERT_EQ(Selected(), name);
    }
    // Only the combo box changes here; the selected property stays, so nothing is committed by a
    // change of selection. A choice the combo lacks gives index -1, which clears it.
    void Pick(const std::string& choice) {
        Page().m_pCombo->setCurrentIndex(Page().m_pCombo->findText(QString::fromStdString(choice)));
    }
    // Names each editor on show in a fixed order, each with a trailing space: a number gives
    // "integer spin ", a list of choices gives "choices ".
    std::string ShownEditor() {
        std::string shown;
        // Under a window that is not on screen isVisible is false for every child, while isHidden
        // still tells whether the control itself was hidden.
        if (Page().m_pCombo->isVisible() || !Page().m_pCombo->isHidden())
            shown += "choices ";
        for (auto [id, name] :
             {std::pair{IDC_INT_VALUE, "integer "}, {IDC_SPIN, "spin "}, {IDC_TEXT_VALUE, "text "}})
            if (IsShown(&Page(), id))
                shown += name;
        return shown;
    }
    // The 32-bit call returns bounds above 32767 whole, which the test with 70000 depends on.
    std::pair<int, int> SpinRange() {
        int lower = 0, upper = 0;
        Page().m_spin->GetRange32(lower, upper);
        return {lower, upper};
    }
};

TEST_F(SettingPageTest, TheBuiltInListOfElevenInTheLocalesOrder) {
    ShowSettingsOf(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "802.1Q VLAN ID", "802.1Q/1p VLAN Tagging", "Jumbo Frame",
                           "Link Speed/Duplex Mode", "Network Address",
                           "Number of High Priority Tx Descriptor", "Number of Rx Descriptor",
                           "Number of Tx Descriptor", "Offload Checksum", "Offload TCP_LargeSend",
                           "WakeUp on ARP/PING"}));
    // Nobody has chosen a row yet: the page selects the first one itself and sets up its editor.
    EXPECT_EQ(Selected(), "802.1Q VLAN ID");
    EXPECT_EQ(ShownEditor(), "integer spin ");
    EXPECT_EQ(Text(&Page(), IDC_INT_VALUE), "0");
    EXPECT_EQ(SpinRange(), std::make_pair(0, 4094));
    EXPECT_FALSE(IsShown(&Page(), IDC_VALUE_PRESENT)) << "not optional";
    EXPECT_TRUE(IsEnabled(&Page(), IDC_INT_VALUE));

    Choose("Number of Tx Descriptor");
    EXPECT_EQ(SpinRange(), std::make_pair(64, 512));
    // One step up from the stored 256 gives 257, so the arrows start from the property's value and
    // not from the lower bound 64.
    Page().m_spin->Step(+1);
    EXPECT_EQ(Text(&Page(), IDC_INT_VALUE), "257");
    Choose("Jumbo Frame");
    EXPECT_EQ(ShownEditor(), "choices ");
    EXPECT_EQ(Page().m_pCombo->currentText().toStdString(), "Disable");
}

TEST_F(SettingPageTest, ModifyWritesEveryValueAndRestartsOnce) {
    ShowSettingsOf(1);
    // The count is compared with its value from before the click, so restarts made earlier do not
    // matter.
    const int restarts = RestartCount("00:1D:9A:44:20:02");
    Choose("Jumbo Frame");
    Pick("Enable");
    // No other row is chosen after the pick, so Modify itself has to take the value still standing
    // in the editor.
    Click(&Page(), IDC_MODIFY);
    // The driver's key holds the value behind the caption: "6" for "Enable", "0" for "Disable".
    EXPECT_EQ(DriverValue(1, "Jumboframe"), "6");
    EXPECT_EQ(DriverValue(1, "NumTxDesc"), "256") << "the others are written as they were";
    EXPECT_EQ(DriverValue(1, "NetworkAddress"), "(absent)") << "an empty text is not written";
    EXPECT_EQ(RestartCount("00:1D:9A:44:20:02"), restarts + 1);
    EXPECT_TRUE(boxes->Texts().empty());
}

TEST_F(SettingPageTest, AnotherProgramsChangeShowsAtOnceUnlessAnEditWaits) {
    ShowSettingsOf(1);
    // The watch timer runs only while the window is on screen, so the frame must be shown before
    // the timer is checked.
    frame->show();
    Choose("Number of Tx Descriptor");
    ASSERT_EQ(Text(&Page(), IDC_INT_VALUE), "256");
    EXPECT_TRUE(Page().IsTimerRunning(kDriverKeyWatchTimer));
    // probix set writes the key while the page shows the adapter.
    SetDriverValue(1, "NumTxDesc", "300");
    // Calling the handler directly stands for one tick, so the test need not wait for the timer.
    Page().OnTimer(kDriverKeyWatchTimer);
    EXPECT_EQ(Selected(), "Number of Tx Descriptor") << "the selection stays";
    EXPECT_EQ(Text(&Page(), IDC_INT_VALUE), "300");
    // A value typed here and not yet written is not overwritten.
    SetText(&Page(), IDC_INT_VALUE, "200");
    SetDriverValue(1, "NumTxDesc", "400");
    // The driver now holds 400 and the editor an unwritten 200; the tick must leave the 200 alone.
    Page().OnTimer(kDriverKeyWatchTimer);
    EXPECT_EQ(Text(&Page(), IDC_INT_VALUE), "200");
    frame->hide();
    EXPECT_FALSE(Page().IsTimerRunning(kDriverKeyWatchTimer)) << "no watch in the tray";
    // With the frame back on screen, the change of tab is what must stop the timer in the next
    // check.
    frame->show();
    ActivateTab("General");
    EXPECT_FALSE(Page().IsTimerRunning(kDriverKeyWatchTimer)) << "no watch on another page";
}

TEST_F(SettingPageTest, ValuesTheRecordRefusesAreDropped) {
    ShowSettingsOf(1);
    Choose("Number of Tx Descriptor");
    // The range is 64 to 512, so 1000 is refused when the selection moves on, and coming back
    // shows the old 256.
    SetText(&Page(), IDC_INT_VALUE, "1000");
    Choose("Jumbo Frame");
    Choose("Number of Tx Descriptor");
    EXPECT_EQ(Text(&Page(), IDC_INT_VALUE), "256") << "above 512: refused without a word";
    EXPECT_TRUE(boxes->Texts().empty());

    SetText(&Page(), IDC_INT_VALUE, "many");
    // Text that is no number brings a message, unlike a number out of range. The selection still
    // moves, as Choose asserts.
    Choose("Jumbo Frame");
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Please enter an integer."});
    Choose("Number of Tx Descriptor");
    EXPECT_EQ(Text(&Page(), IDC_INT_VALUE), "256");
}

TEST_F(SettingPageTest, AnOptionalValueNotPresentIsDeleted) {
    // Written before the page opens, so the property loads as present, with this text in its
    // editor.
    SetDriverValue(1, "NetworkAddress", "001D9A442099");
    ShowSettingsOf(1);
    Choose("Network Address");
    EXPECT_EQ(ShownEditor(), "text ");
    EXPECT_EQ(Text(&Page(), IDC_TEXT_VALUE), "001D9A442099");
    for (int id : {IDC_VALUE_PRESENT, IDC_VALUE_NOT_PRESENT, IDC_NOT_PRESENT_LABEL})
        EXPECT_TRUE(IsShown(&Page(), id)) << id;
    EXPECT_TRUE(IsChecked(&Page(), IDC_VALUE_PRESENT));
    Click(&Page(), IDC_VALUE_NOT_PRESENT);
    EXPECT_FALSE(IsEnabled(&Page(), IDC_TEXT_VALUE));
    EXPECT_FALSE(IsChecked(&Page(), IDC_VALUE_PRESENT));
    Click(&Page(), IDC_MODIFY);
    // The value is removed from the key, not stored as an empty string.
    EXPECT_EQ(DriverValue(1, "NetworkAddress"), "(absent)");
    Choose("Jumbo Frame");
    EXPECT_FALSE(IsShown(&Page(), IDC_VALUE_PRESENT));
    // The text box is shared between properties, so the disabled state left by "not present" must
    // not stay behind for the next one.
    EXPECT_TRUE(IsEnabled(&Page(), IDC_TEXT_VALUE)) << "enabled again for a property that must be";
}

TEST_F(SettingPageTest, LeavingWithoutModifyWritesNothing) {
    ShowSettingsOf(1);
    Choose("Jumbo Frame");
    Pick("Enable");
    // Moving to another row commits "Enable" to the page's record only; the driver's key still
    // holds "0".
    Choose("Number of Rx Descriptor");
    ActivateTab("General");
    EXPECT_EQ(DriverValue(1, "Jumboframe"), "0");
    EXPECT_TRUE(Page().m_params.empty()) << "the records go with the page";
    // The page builds its records again from the driver, so the uncommitted "Enable" is gone.
    ActivateTab("Setting");
    Choose("Jumbo Frame");
    EXPECT_EQ(Page().m_pCombo->currentText().toStdString(), "Disable");
}

TEST_F(SettingPageTest, TheDriversOwnDescriptionAndItsFullRange) {
    // The range is changed in the driver's key before the page opens, since the page takes its
    // limits from there when it loads.
    HKEY key = SetupDiOpenDevRegKey(doc->m_hDevInfo, &doc->m_Adapters[0]->m_DevInfoData,
                                    DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_ALL_ACCESS);
    HKEY param = nullptr;
    ASSERT_EQ(RegOpenKeyA(key, "Ndi\\params\\NumRxDesc", &param), ERROR_SUCCESS);
    // Five digits and the closing NUL make the 6 bytes of this REG_SZ value.
    RegSetValueExA(param, "Max", 0, REG_SZ, reinterpret_cast<const BYTE*>("70000"), 6);
    RegCloseKey(param);
    RegCloseKey(key);
    ShowSettingsOf(0);
    // Adapter 0 lists the seven properties its driver describes, where adapter 1 shows the
    // built-in eleven.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"802.1Q VLAN ID", "Jumbo Frame", "Link Speed/Duplex Mode",
                                        "Network Address", "Number of Rx Descriptor",
                                        "Number of Tx Descriptor", "WakeUp on ARP/PING"}));
    Choose("Number of Rx Descriptor");
    EXPECT_EQ(SpinRange(), std::make_pair(64, 70000)) << "above 32767 without wrapping";
}

TEST_F(SettingPageTest, AValueThatCannotBeWrittenIsSaid) {
    ShowSettingsOf(1);
    char driver[128] = {};
    // SPDRP_DRIVER gives the driver key's path below the Class key, which the deletion needs.
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(
        doc->m_hDevInfo, &doc->m_Adapters[1]->m_DevInfoData, SPDRP_DRIVER, nullptr,
        reinterpret_cast<BYTE*>(driver), sizeof driver, nullptr));
    // The key goes only after the page has loaded its records, so Modify has values to write and
    // nowhere to put them.
    ASSERT_EQ(RegDeleteTreeA(
                  HKEY_LOCAL_MACHINE,
                  (std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver).c_str()),
              ERROR_SUCCESS);
    const int restarts = RestartCount("00:1D:9A:44:20:02");
    Click(&Page(), IDC_MODIFY);
    // All the failures are gathered in a single message, not one box for each property.
    ASSERT_EQ(boxes->Texts().size(), 1u);
    EXPECT_EQ(boxes->Texts()[0].rfind("These properties could not be written: ", 0), 0u);
    EXPECT_NE(boxes->Texts()[0].find("Jumbo Frame"), std::string::npos);
    EXPECT_EQ(RestartCount("00:1D:9A:44:20:02"), restarts + 1) << "the restart still runs";
}

} // namespace

namespace {

// Tab takes the list, then the value in whichever editor shows, then Modify, for each kind of
// property; each stop has a name a screen reader can say.
TEST_F(SettingPageTest, TabGoesFromTheListToTheValueThenModify) {
    // A widget takes the keyboard focus only in a window that is shown.
    frame->show();
    ShowSettingsOf(0);
    // " present" at the end is no part of a property's name: it tells the loop to click that radio
    // button first.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"802.1Q VLAN ID",
         {"Setting", "802.1Q VLAN ID, value", "Modify"}}, // the arrows take no focus
        {"Link Speed/Duplex Mode", {"Setting", "Link Speed/Duplex Mode, value", "Modify"}},
        // The two radio buttons are one stop, on the choice made.
        {"Network Address", {"Setting", "Network Address, not present", "Modify"}},
        {"Network Address present",
         {"Setting", "Network Address, present", "Network Address, value", "Modify"}},
    };
    for (const auto& [property, expected] : cases) {
        // "Network Address present" is cut at position 15 to "Network Address"; without the suffix
        // find returns npos and substr keeps the whole name.
        Choose(std::string(property).substr(0, std::string(property).find(" present")));
        if (std::string(property).ends_with(" present"))
            qobject_cast<QAbstractButton*>(Page().GetDlgItem(IDC_VALUE_PRESENT))->click();
        List().setFocus();
        QApplication::processEvents();
        std::vector<std::string> stops;
        // The limit of eight stops ends the loop when Tab goes round without reaching Modify.
        for (QWidget* focus = QApplication::focusWidget(); focus && stops.size() < 8;
             focus = QApplication::focusWidget()) {
            const QString name = focus->accessibleName();
            auto* button = qobject_cast<QAbstractButton*>(focus);
            // A button with no accessible name is recorded by its caption; any other nameless
            // widget gives an empty stop, which fails the comparison.
            stops.push_back((name.isEmpty() && button ? button->text() : name).toStdString());
            if (stops.back() == "Modify")
                break;
            QTest::keyClick(focus, Qt::Key_Tab);
            QApplication::processEvents();
        }
        EXPECT_EQ(stops, expected) << property;
    }
    for (int id : {IDC_VALUE_PRESENT, IDC_VALUE_NOT_PRESENT})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(Page().GetDlgItem(id))->role(),
                  QAccessible::RadioButton)
            << "read as radio buttons, not check boxes";
}

} // namespace
