// The Driver page: the driver key's five texts and the files of the INF file's install
// section, read again at every activation.
#include "support/window_fixture.h"

#include "framework/list_box.h"
#include "pages/driver_page.h"
#include "platform/machine_folder.h"
#include "platform/registry/registry.h"
#include "protocol/driver_protocol.h"

#include <QListWidget>

#include <fstream>

namespace {

// The window is open before a test body runs, so a test prepares the registry or the INF folder
// first and then shows the Driver tab. A later change reaches the page only when the tab is left
// and entered again.
class DriverPageTest : public testsupport::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        OpenWindow();
    }
    CDriverPage& Page() { return *View().m_pDriverPage; }
    // Opens the Driver tab of the adapter, from the General tab as a user does.
    void ShowDriverOf(int adapter) {
        // The adapter is picked before the tab, so the activation reads that adapter's key. A
        // failed assertion here ends only this helper, not the test that called it.
        SelectAdapter(adapter);
        ActivateTab("Driver");
        ASSERT_EQ(ActiveTab(), "Driver");
    }
    std::string Texts() {
        return Text(&Page(), IDC_DRIVER_DESC) + " | " + Text(&Page(), IDC_DRIVER_VERSION) + " | " +
               Text(&Page(), IDC_DRIVER_DATE) + " | " + Text(&Page(), IDC_PROVIDER_NAME) + " | " +
               Text(&Page(), IDC_INF_PATH);
    }
    // Rows come back in the order shown, so comparing the result checks the sorting as well as the
    // names.
    std::vector<std::string> Files() {
        auto* list = qobject_cast<QListWidget*>(Page().GetDlgItem(IDC_DRIVER_FILES));
        std::vector<std::string> files;
        for (int i = 0; i < list->count(); ++i)
            files.push_back(framework::ListBoxGetText(list, i));
        return files;
    }
    void WriteInf(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the text is
        // written out before the page reads it. A file of the same name is replaced.
        std::ofstream(platform::WindowsFolder() / "INF" / name) << text;
    }
};

TEST_F(DriverPageTest, TheDefaultLabsDriverWithItsFilesSorted) {
    ShowDriverOf(0);
    EXPECT_EQ(Texts(), "VNL4420 PCI-E Gigabit Ethernet Controller | 5.712.512.2008 | 5-12-2008 | "
                       "Talvo Networks | vnl4420.inf");
    EXPECT_EQ(Files(), (std::vector<std::string>{protocol::kDiagDriverFile, "HaltDrv.exe",
                                                 "NetAddr.dll", protocol::kPacketDriverFile,
                                                 "Probix4420.exe", "vnl4420.sys"}));
    auto* list = qobject_cast<QListWidget*>(Page().GetDlgItem(IDC_DRIVER_FILES));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(boxes->Texts().empty());
}

TEST_F(DriverPageTest, TheInstallSectionAndItsFileLists) {
    // The Wrong.Files entries are decoys: plain [Install] must lose to Install.NT, which is
    // InfSection plus the InfSectionExt the lab already holds, and the second CopyFiles line must
    // lose to the first. "zeta.sys,,,2" is cut at its first comma.
    WriteInf("test.inf", "[Version]\nSignature=\"$Windows NT$\"\n"
                         "[Install]\nCopyFiles = Wrong.Files\n"
                         "[Install.NT]\nCopyFiles = Files.Sys, single.sys, Files.Util\n"
                         "CopyFiles = Wrong.Files\n"
                         "[Files.Sys]\nzeta.sys,,,2\nalpha.sys\n"
                         "[Files.Util]\nMid.dll\nalpha.sys\n"
                         "[Wrong.Files]\nwrong.sys\n");
    SetDriverValue(0, "InfPath", "test.inf");
    SetDriverValue(0, "InfSection", "Install");
    ShowDriverOf(0);
    // The sorting ignores case: byte order would put Mid.dll ahead of alpha.sys.
    EXPECT_EQ(Files(), (std::vector<std::string>{"alpha.sys", "alpha.sys", "Mid.dll", "zeta.sys"}))
        << "Install.NT's first CopyFiles line: two lists sorted together, a single file adds "
           "nothing, a file named twice is listed twice";

    // [Install] still names Wrong.Files, so an empty list also shows that the page does not fall
    // back to the section without an extension.
    DeleteDriverValue(0, "InfSectionExt");
    DeleteDriverValue(0, "DriverVersion");
    ActivateTab("General");
    ActivateTab("Driver");
    EXPECT_TRUE(Files().empty()) << "no extension, no files";
    EXPECT_EQ(Text(&Page(), IDC_DRIVER_VERSION), "5.712.512.2008")
        << "a value removed since the last read keeps its text";
    EXPECT_EQ(Text(&Page(), IDC_INF_PATH), "test.inf");
}

TEST_F(DriverPageTest, AnotherAdaptersDriverNeverShowsThisOnesValues) {
    // A missing value keeps its text when the same adapter is read again, so the texts must be
    // emptied at the change of adapter, or adapter 0's version and provider would stay on show
    // here.
    DeleteDriverValue(1, "DriverVersion");
    DeleteDriverValue(1, "ProviderName");
    ShowDriverOf(0);
    ShowDriverOf(1);
    EXPECT_EQ(Text(&Page(), IDC_DRIVER_VERSION), "");
    EXPECT_EQ(Text(&Page(), IDC_PROVIDER_NAME), "");
    EXPECT_EQ(Text(&Page(), IDC_DRIVER_DESC), "VNL4410 PCI-E Gigabit Ethernet Controller");
}

TEST_F(DriverPageTest, ADriverKeyThatCannotBeOpened) {
    ShowDriverOf(0);
    const std::string before = Texts();
    char driver[128] = {};
    // SPDRP_DRIVER answers with the driver key's path below Control\Class, so the tree deleted
    // next is the one adapter 0 uses.
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(
        doc->m_hDevInfo, &doc->m_Adapters[0]->m_DevInfoData, SPDRP_DRIVER, nullptr,
        reinterpret_cast<BYTE*>(driver), sizeof driver, nullptr));
    ASSERT_EQ(RegDeleteTreeA(
                  HKEY_LOCAL_MACHINE,
                  (std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + driver).c_str()),
              ERROR_SUCCESS);
    ActivateTab("General");
    ActivateTab("Driver");
    EXPECT_EQ(ActiveTab(), "Driver") << "the page is still shown";
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Cannot open registry for this device."});
    EXPECT_EQ(Texts(), before);
}

} // namespace
