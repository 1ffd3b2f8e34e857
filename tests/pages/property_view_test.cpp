// The property view: activation and veto rules, keyboard switching and the layout in pixels.
#include "pages/property_view.h"
#include "pages/property_view_page.h"

#include <QScrollBar>
#include <QTabBar>
#include <QTest>

namespace {

// 243 x 177 dialog units: 365 x 288 pixels.
framework::DialogTemplate PageTemplate() {
    // With a dialog base unit of 6 x 13 pixels, x is multiplied by 6/4 and y by 13/8: 243 gives
    // 364.5, rounded to 365, and 177 gives 287.6, rounded to 288. The static text serves the
    // layout tests, the edit box receives the keys.
    framework::DialogTemplate t;
    t.id = 143;
    t.cx = 243;
    t.cy = 177;
    t.items = {{1041, framework::ControlKind::StaticText, "Unknown", 78, 15, 146, 8},
               {1050, framework::ControlKind::Edit, "", 78, 40, 60, 12}};
    return t;
}

// A page that notes each activation call in a list shared by the whole test and answers with its
// two flags, which a test flips to veto entering or leaving. The list is not owned here and must
// outlive the page.
class TestPage : public CPropertyViewPage {
public:
    TestPage(std::string name, std::vector<std::string>* calls)
        : CPropertyViewPage(PageTemplate()), m_name(std::move(name)), m_calls(calls) {}
    BOOL OnSetActive() override {
        // Noted before the answer is given, so a refused call appears in the list too.
        m_calls->push_back(m_name + ".set");
        return allowEnter;
    }
    BOOL OnKillActive() override {
        m_calls->push_back(m_name + ".kill");
        return allowLeave;
    }
    BOOL allowEnter = TRUE;
    BOOL allowLeave = TRUE;

private:
    std::string m_name;
    std::vector<std::string>* m_calls;
};

// Qt Test runs each private slot as a test, with init() before and cleanup() after it; the helpers
// above the slots are plain methods and are not run. The pages belong to this object, and the view
// is handed bare pointers to them.
class PropertyViewTest : public QObject {
    Q_OBJECT

private:
    std::vector<std::string> calls;
    std::unique_ptr<CPropertyView> view;
    std::vector<std::unique_ptr<TestPage>> pages;

    // The first page added becomes active at once, so tests clear the call list after adding and
    // before the step they check.
    TestPage* Add(const std::string& name) {
        pages.push_back(std::make_unique<TestPage>(name, &calls));
        view->AddPage(pages.back().get(), QString::fromStdString(name));
        return pages.back().get();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers) {
        // The key goes to the edit box inside the active page, so it must travel from a child
        // control up to the view. With no page active it goes to the viewport.
        QWidget* target = view->GetPage(view->GetActiveIndex())
                              ? view->GetPage(view->GetActiveIndex())->GetDlgItem(1050)
                              : view->viewport();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    // A real mouse click lets the tab bar move its own selection first, so a veto has to put the
    // selection back.
    void ClickTab(int index) {
        QTabBar* bar = view->TabControl()->TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    }

private slots:
    void init() {
        calls.clear();
        view = std::make_unique<CPropertyView>();
        view->resize(600, 500);
        view->show();
    }
    void cleanup() {
        // The view goes first, so it never holds a pointer to a page that is already destroyed.
        view.reset();
        pages.clear();
    }

    void theFirstPageBecomesActiveWhateverItSays() {
        pages.push_back(std::make_unique<TestPage>("a", &calls));
        // Set before the page is added: there is no earlier page to go back to, so the refusal has
        // no effect.
        pages.back()->allowEnter = FALSE;
        QVERIFY(view->AddPage(pages.back().get(), "a"));
        QCOMPARE(view->GetActiveIndex(), 0);
        QVERIFY(pages.back()->isVisible());
        // A page already in the view is turned down and gets no second tab.
        QVERIFY(!view->AddPage(pages.back().get(), "again"));
        QCOMPARE(view->TabControl()->GetItemCount(), 1);
        TestPage* b = Add("b");
        QVERIFY(!b->isVisible());
        QVERIFY(!b->isEnabled());
        QCOMPARE(b->GetPropertyView(), view.get());
    }

    void switchingAndItsVetoes() {
        TestPage* a = Add("a");
        TestPage* b = Add("b");
        calls.clear();
        // Choosing the page that is already active succeeds without asking anyone.
        QVERIFY(view->SetActivePage(0));
        QVERIFY(calls.empty());
        QVERIFY(view->SetActivePage(b));
        // The old page is asked to leave before the new one is asked to enter.
        QCOMPARE(calls, (std::vector<std::string>{"a.kill", "b.set"}));
        QVERIFY(b->isVisible() && !a->isVisible());

        calls.clear();
        b->allowLeave = FALSE;
        QVERIFY(!view->SetActivePage(a));
        QCOMPARE(view->GetActiveIndex(), 1);
        ClickTab(0);
        QCOMPARE(view->TabControl()->GetCurSel(), 1);
        QCOMPARE(view->GetActiveIndex(), 1);
        Key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(view->GetActiveIndex(), 1);
        // Three attempts, by call, by click and by key, ask b once each; a is never asked, since a
        // refused leave ends the switch.
        QCOMPARE(calls, (std::vector<std::string>{"b.kill", "b.kill", "b.kill"}));

        calls.clear();
        b->allowLeave = TRUE;
        a->allowEnter = FALSE;
        ClickTab(0);
        // When a refuses, b stays active and gets no second "set" call, although it had already
        // agreed to leave.
        QCOMPARE(calls, (std::vector<std::string>{"b.kill", "a.set"}));
        QCOMPARE(view->TabControl()->GetCurSel(), 1);
        QVERIFY(b->isVisible() && !a->isVisible());
        a->allowEnter = TRUE;
        ClickTab(0);
        QCOMPARE(view->GetActiveIndex(), 0);
        QVERIFY(a->isVisible() && !b->isVisible());
    }

    void keyboardSwitchingWrapsAround() {
        Add("a");
        Add("b");
        Add("c");
        // The active index goes 0, 1, 2 and round to 0, then back to 2 and 1; Tab without Ctrl
        // moves nothing.
        Key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(view->GetActiveIndex(), 1);
        Key(Qt::Key_PageDown, Qt::ControlModifier);
        Key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(view->GetActiveIndex(), 0);
        Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->GetActiveIndex(), 2);
        Key(Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(view->GetActiveIndex(), 1);
        Key(Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(view->GetActiveIndex(), 1);

        MSG f4;
        f4.message = WM_KEYDOWN;
        f4.wParam = VK_F4;
        // Neither the page nor the view may claim F4, so that it stays free for others to handle.
        QVERIFY(!pages[1]->PreTranslateMessage(f4));
        QVERIFY(!view->PreTranslateMessage(f4));
    }

    void anEmptyViewIgnoresCtrlTab() {
        MSG tab;
        tab.message = WM_KEYDOWN;
        tab.wParam = VK_TAB;
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
        // MSG carries no modifier state, so Ctrl counts as held only while this scope object
        // lives.
        framework::KeyStateScope state(event);
        QVERIFY(!view->PreTranslateMessage(tab));
        QCOMPARE(view->GetActiveIndex(), -1);
    }

    void removingPages() {
        TestPage* a = Add("a");
        TestPage* b = Add("b");
        calls.clear();
        QVERIFY(view->RemovePage(a));
        // Removing the active page hands over to its neighbour, and b moves from index 1 to 0.
        QCOMPARE(calls, (std::vector<std::string>{"a.kill", "b.set"}));
        QCOMPARE(view->GetActiveIndex(), 0);
        QCOMPARE(view->GetPage(0), b);
        QVERIFY(!view->RemovePage(a));
        QVERIFY(view->RemovePage(b));
        QCOMPARE(view->GetActiveIndex(), -1);
        QCOMPARE(view->GetPage(0), nullptr);
        // Removal leaves the page object intact, so it can be added again.
        QVERIFY(view->AddPage(a, "a again"));
    }

    void aLargerPaneStretchesTheTabControl() {
        TestPage* a = Add("a");
        QCOMPARE(a->m_nNaturalWidth, 365);
        QCOMPARE(a->m_nNaturalHeight, 288);
        view->resize(600, 500);
        QCOMPARE(view->ClientSize(), QSize(600, 500));
        // The tab control keeps 4 pixels free above it: 500 - 4 = 496. Inside it the page leaves 4
        // on each side and 30 on top: 600 - 8 = 592 and 496 - 30 = 466.
        QCOMPARE(view->TabControl()->geometry(), QRect(0, 4, 600, 496));
        QCOMPARE(a->geometry(), QRect(4, 30, 592, 466));
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        // The controls keep their template size and place while the page grows: 78 x 6/4 = 117 and
        // 146 x 6/4 = 219.
        QCOMPARE(framework::GetDlgItem(a, 1041)->geometry(), QRect(117, 24, 219, 13));
    }

    void aSmallerPaneScrollsAndKeepsTheNaturalSize() {
        TestPage* a = Add("a");
        view->resize(300, 200);
        QVERIFY(view->horizontalScrollBar()->isVisible());
        QVERIFY(view->verticalScrollBar()->isVisible());
        // The natural page plus its margins: 365 + 8 = 373 wide and 288 + 30 + 4 = 322 high. Both
        // exceed 300 x 200, so both scroll bars appear.
        QCOMPARE(view->GetTotalSize(), QSize(373, 322));
        QCOMPARE(view->TabControl()->geometry(), QRect(0, 4, 373, 318));
        QCOMPARE(a->geometry(), QRect(4, 30, 365, 288));
        view->horizontalScrollBar()->setValue(50);
        QCOMPARE(view->TabControl()->geometry().topLeft(), QPoint(-50, 4));
        // The page's position is relative to the tab control, so scrolling moves the tab control
        // alone and the page travels with it.
        QCOMPARE(a->geometry().topLeft(), QPoint(4, 30));
    }
};

} // namespace

// The moc output is included below because the Q_OBJECT class is defined in this source file
// rather than in a header.
QTEST_MAIN(PropertyViewTest)
#include "property_view_test.moc"
