// probix show and the pages take their texts from one place: for the same lab at the same
// moment they say the same.
#include "support/window_fixture.h"

#include "framework/list_box.h"
#include "framework/list_view.h"
#include "pages/details_dialog.h"
#include "pages/driver_page.h"
#include "pages/general_page.h"
#include "probix/show_command.h"

#include <QListWidget>
#include <QTreeWidget>

namespace {

class ShowMatchesPagesTest : public testsupport::WindowTest {};

TEST_F(ShowMatchesPagesTest, GeneralDriverAndDetails) {
    OpenWindow();
    // In the window tests' lab, index 2 is the other vendor's adapter, which gets only a General
    // tab, so the loop compares just that page's texts for it; driver and details follow for
    // adapter 0.
    for (int index : {0, 2}) {
        SelectAdapter(index);
        CGeneralPage& general = *View().m_pGeneralPage;
        // The page is refreshed immediately before the report is built, so both describe the same
        // moment. Anything that changed in between would show up as a false mismatch.
        general.Refresh();
        const nlohmann::json report = probix::ShowJson(*doc, index);
        const auto& status = report["general"];
        EXPECT_EQ(status["mac"], Text(&general, IDC_MAC_ADDRESS));
        EXPECT_EQ(status["ip"], Text(&general, IDC_IP_ADDRESS));
        EXPECT_EQ(status["link_status"], Text(&general, IDC_LINK_STATUS));
        EXPECT_EQ(status["speed"], Text(&general, IDC_SPEED));
        // Rows are compared by position, so the order of the counters has to agree as well as
        // their texts.
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(status["counters"][row]["item"],
                      framework::ListViewGetItemText(general.m_pStatList, row, 0));
            EXPECT_EQ(status["counters"][row]["value"],
                      framework::ListViewGetItemText(general.m_pStatList, row, 1));
        }
    }

    // The loop ended on adapter 2, which has no Driver tab, so adapter 0 has to be selected before
    // the tab can be activated.
    SelectAdapter(0);
    ActivateTab("Driver");
    CDriverPage& driver = *View().m_pDriverPage;
    const nlohmann::json report = probix::ShowJson(*doc, 0);
    EXPECT_EQ(report["driver"]["description"], Text(&driver, IDC_DRIVER_DESC));
    EXPECT_EQ(report["driver"]["version"], Text(&driver, IDC_DRIVER_VERSION));
    EXPECT_EQ(report["driver"]["date"], Text(&driver, IDC_DRIVER_DATE));
    EXPECT_EQ(report["driver"]["provider"], Text(&driver, IDC_PROVIDER_NAME));
    EXPECT_EQ(report["driver"]["inf_file"], Text(&driver, IDC_INF_PATH));
    auto* files = qobject_cast<QListWidget*>(driver.GetDlgItem(IDC_DRIVER_FILES));
    // The sizes must match before the loop: it counts by the list box, and indexing a const JSON
    // array past its end is undefined.
    ASSERT_EQ(report["driver"]["files"].size(), static_cast<size_t>(files->count()));
    for (int i = 0; i < files->count(); ++i)
        EXPECT_EQ(report["driver"]["files"][i], framework::ListBoxGetText(files, i));

    CDetailsDialog details(nullptr);
    // The adapter is set before Create, and the list is read straight after it with no refresh
    // between.
    details.m_pAdapter = doc->m_Adapters[0];
    details.Create();
    auto* list = qobject_cast<QTreeWidget*>(details.GetDlgItem(IDC_DETAILS_LIST));
    ASSERT_EQ(report["details"].size(), 7u);
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(report["details"][row]["item"], framework::ListViewGetItemText(list, row, 0));
        EXPECT_EQ(report["details"][row]["value"], framework::ListViewGetItemText(list, row, 1));
    }
}

} // namespace
