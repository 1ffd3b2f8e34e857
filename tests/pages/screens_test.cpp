// Every page and dialog on the default lab, rendered offscreen into build/screens/*.png to be
// looked at, and checked that no text is cut by its control.
#include "support/window_fixture.h"

#include "pages/details_dialog.h"
#include "pages/diagnostic_page.h"
#include "pages/general_page.h"
#include "shell/about_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>

namespace {

class ScreensTest : public testsupport::WindowTest {
protected:
    static constexpr int kButtonMargins = 8;
    static void Save(QWidget& widget, const char* name) {
        QDir().mkpath(PROBIX_SCREENS_DIR);
        EXPECT_TRUE(widget.grab().save(QString(PROBIX_SCREENS_DIR) + "/" + name + ".png")) << name;
    }
    // Labels, check boxes and buttons whose text is wider or taller than the control.
    static std::vector<std::string> CutTexts(QWidget& dialog) {
        std::vector<std::string> cut;
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            QString text;
            QSize needed = control->sizeHint();
            if (auto* label = qobject_cast<QLabel*>(control)) {
                text = label->text();
            } else if (auto* push = qobject_cast<QPushButton*>(control)) {
                // A push button's hint has a style's minimum width; its text needs less.
                text = push->text();
                needed.setWidth(push->fontMetrics().horizontalAdvance(text) + kButtonMargins);
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                text = button->text();
            }
            if (text.isEmpty() || control->isHidden())
                continue;
            if (needed.width() > control->width() ||
                control->fontMetrics().height() > control->height())
                cut.push_back(text.toStdString() + " needs " + std::to_string(needed.width()) +
                              " has " + std::to_string(control->width()));
        }
        return cut;
    }
    // What a user sees as unfinished: a caption in a narrower cut than the dialog's font, a list
    // box showing part of a row, a value off the line of the check box beside it.
    static std::vector<std::string> LayoutFaults(QWidget& dialog) {
        std::vector<std::string> faults;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            const int stretch = label->font().stretch();
            if (stretch != 0 && stretch != QFont::Unstretched)
                faults.push_back(label->text().toStdString() + " is set narrower");
            // A few pixels off: meant for the box's line, not a row of its own.
            for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
                if (const int off = label->geometry().center().y() - box->geometry().center().y();
                    off != 0 && std::abs(off) <= 4)
                    faults.push_back(label->text().toStdString() + " is off the line of " +
                                     box->text().toStdString());
        }
        for (QListWidget* list : dialog.findChildren<QListWidget*>()) {
            if (list->count() == 0)
                continue;
            const int rows = list->height() - 2 * list->frameWidth();
            if (rows % list->sizeHintForRow(0) != 0)
                faults.push_back("a list box " + std::to_string(rows) + " high shows part of a " +
                                 std::to_string(list->sizeHintForRow(0)) + "-pixel row");
        }
        return faults;
    }
};

TEST_F(ScreensTest, EveryPageAndDialogWithNothingCut) {
    OpenWindow();
    frame->show();
    View().m_pGeneralPage->Refresh();
    Save(*frame, "main-window");
    for (const char* tab : {"General", "Driver", "Setting", "Diagnostic"}) {
        ActivateTab(tab);
        ASSERT_EQ(ActiveTab(), tab);
        CPropertyViewPage* page = View().GetPage(View().GetActiveIndex());
        if (std::string(tab) == "General")
            View().m_pGeneralPage->Refresh();
        if (std::string(tab) == "Diagnostic")
            View().m_pDiagnosticPage->OnHotKey(0, 0);
        Save(*page, (std::string("page-") + tab).c_str());
        EXPECT_EQ(CutTexts(*page), std::vector<std::string>{}) << tab;
        EXPECT_EQ(LayoutFaults(*page), std::vector<std::string>{}) << tab;
    }
    CDetailsDialog details(nullptr);
    details.m_pAdapter = doc->m_Adapters[0];
    details.Create();
    Save(details, "dialog-details");
    EXPECT_EQ(CutTexts(details), std::vector<std::string>{});
    CAboutDlg about(nullptr);
    about.Create();
    Save(about, "dialog-about");
    EXPECT_EQ(CutTexts(about), std::vector<std::string>{});
    EXPECT_EQ(LayoutFaults(about), std::vector<std::string>{});
}

} // namespace
