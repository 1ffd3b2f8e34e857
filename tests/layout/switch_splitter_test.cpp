// The switchable splitter: views registered by id, one shown per pane.
#include "layout/switch_splitter_wnd.h"

#include <QTest>

namespace {

// Drives a splitter of one row and two columns through adding, showing and hiding views. Two
// numbers are in play: the id that AddView hands out and later calls use, and the control id,
// which belongs to the pane and is carried by the view shown in it. Each test gets a new splitter
// from init, so ids start at 1 again. The two runtime classes stand for a creation that works and
// one that fails.
class SwitchSplitterTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CSwitchSplitterWnd> splitter;
    framework::CRuntimeClass viewClass{"TestView",
                                       [](QWidget* parent) { return new QWidget(parent); }};
    framework::CRuntimeClass failingClass{"FailingView",
                                          [](QWidget*) -> QWidget* { return nullptr; }};

    static int Id(QWidget* view) { return CSwitchSplitterWnd::GetDlgCtrlID(view); }

private slots:
    void init() {
        splitter = std::make_unique<CSwitchSplitterWnd>();
        QVERIFY(splitter->CreateStatic(1, 2));
        splitter->resize(400, 300);
        // Qt reports a child as visible only if its ancestors are shown, so the visibility checks
        // depend on this call.
        splitter->show();
    }
    void cleanup() { splitter.reset(); }

    void viewsAreNumberedFromOne() {
        QCOMPARE(splitter->AddView(0, 0, &viewClass, nullptr), 1);
        QCOMPARE(splitter->AddView(0, 1, &viewClass, nullptr), 2);
        QVERIFY(splitter->GetView(1) && splitter->GetView(2) &&
                splitter->GetView(1) != splitter->GetView(2));
        QCOMPARE(splitter->GetView(3), nullptr);
        // The control id follows the pane and not the order of adding: 0xE900 for the left one,
        // 0xE901 for the right one.
        QCOMPARE(Id(splitter->GetView(1)), 0xE900);
        QCOMPARE(Id(splitter->GetView(2)), 0xE901);
        QCOMPARE(splitter->GetPane(0, 1), splitter->GetView(2));
        // A new view fills the widget that holds it.
        QCOMPARE(splitter->GetView(2)->size(), splitter->GetView(2)->parentWidget()->size());
    }

    void aFailedCreationBringsTheOldViewBackAndUsesNoId() {
        QCOMPARE(splitter->AddView(0, 0, &viewClass, nullptr), 1);
        QCOMPARE(splitter->AddView(0, 0, &failingClass, nullptr), -1);
        QVERIFY(splitter->GetView(1)->isVisible());
        QCOMPARE(Id(splitter->GetView(1)), 0xE900);
        // The failed attempt took no number, so the next view is 2 and not 3.
        QCOMPARE(splitter->AddView(0, 1, &viewClass, nullptr), 2);
        QCOMPARE(splitter->AddView(0, 1, &failingClass, nullptr), -1);
        QCOMPARE(splitter->AddView(0, 0, nullptr, nullptr), -1);
    }

    void aSecondViewInAPaneHidesTheFirst() {
        QCOMPARE(splitter->AddView(0, 1, &viewClass, nullptr), 1);
        QCOMPARE(splitter->AddView(0, 1, &viewClass, nullptr), 2);
        QWidget* first = splitter->GetView(1);
        QWidget* second = splitter->GetView(2);
        QVERIFY(!first->isVisible());
        // A hidden view gives up its control id, otherwise two views of the same pane would both
        // answer to 0xE901.
        QCOMPARE(Id(first), 0);
        QVERIFY(second->isVisible());
        QCOMPARE(Id(second), 0xE901);
        int id = 0;
        QCOMPARE(splitter->GetCurrentView(0, 1, &id), second);
        QCOMPARE(id, 2);

        // Returns the id of the view it hid. Then the first view is shown by its own id, and the
        // pane's control id moves over to it.
        QCOMPARE(splitter->HideCurrentView(0, 1), 2);
        splitter->ShowView(0, 1, 1);
        QVERIFY(first->isVisible() && !second->isVisible());
        QCOMPARE(Id(first), 0xE901);
        QCOMPARE(splitter->GetCurrentView(0, 1, &id), first);
        QCOMPARE(id, 1);
    }

    void aPaneThatNeverShowedAView() {
        // A marker value, to show that the call leaves the output alone when the pane has no view.
        int id = 77;
        QCOMPARE(splitter->GetCurrentView(0, 0, &id), nullptr);
        QCOMPARE(id, 77);
        QCOMPARE(splitter->HideCurrentView(0, 0), -1);
        // Asking about an unused pane must not leave an entry for it behind.
        QVERIFY(splitter->m_paneViews.empty());
    }
};

} // namespace

// Supplies a main function with a Qt application, which widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(SwitchSplitterTest)
#include "switch_splitter_test.moc"
