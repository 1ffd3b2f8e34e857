// What the pages take from the framework: templates in dialog units, data exchange, message
// boxes from any thread, timers by id, views by name, documents and their views.
#include "framework/core/document.h"
#include "framework/core/list_order.h"
#include "framework/core/message_box.h"
#include "framework/core/view.h"
#include "framework/dialog.h"
#include "framework/modal_dialog.h"
#include "framework/qt_application_hooks.h"
#include "framework/runtime_class.h"
#include "framework/timer_host.h"
#include "framework/tray_icon.h"
#include "framework/tray_menu_position.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// Runs the framework's Qt classes and its Windows-style calls inside a real QApplication and
// checks what they return, show and record. One small four-control template feeds the dialog
// tests, where a dialog class ties three of the controls to members. Before each test slot a
// recording message box handler is put in, and afterwards the earlier one comes back, so most
// boxes end up as strings in a shared list instead of waiting for a click. The confirm box test
// takes the recorder out to press a real button. Timers, the worker thread's box and the minimised
// dialog need the event loop, so those tests wait with Qt's polling helpers rather than sleeping.
framework::DialogTemplate SettingsTemplate() {
    framework::DialogTemplate t;
    t.id = 134;
    t.cx = 243;
    t.cy = 177;
    // After the id, kind and text come x, y, width and height in dialog units. The label has id
    // -1, which GetDlgItem does not find; the other three ids must match the ones used in
    // DoDataExchange.
    t.items = {{-1, framework::ControlKind::Label, "Driver Descripton:", 20, 14, 54, 8},
               {1001, framework::ControlKind::Edit, "", 78, 29, 143, 8},
               {1002, framework::ControlKind::Edit, "", 78, 45, 40, 12},
               {1003, framework::ControlKind::CheckBox, "Show icon", 7, 103, 75, 10}};
    return t;
}

// Each dialog starts with known member values, so a test can tell a member that was kept (number
// still 42) from one that was read out of a control.
class SettingsDialog : public framework::CDialog {
public:
    SettingsDialog() : CDialog(SettingsTemplate()) {}
    // One routine serves both directions: UpdateData(false) carries the members into the controls
    // and UpdateData(true) carries the controls back. A new control needs one line here, not two.
    void DoDataExchange(framework::CDataExchange* dx) override {
        framework::DDX_Text(dx, 1001, text);
        framework::DDX_Text(dx, 1002, number);
        framework::DDX_Check(dx, 1003, shown);
    }
    std::string text = "VNL4420";
    int number = 42;
    BOOL shown = TRUE;
};

// Remembers the id of the last timer that fired. 0 means none has fired yet, so a test must use an
// id other than 0.
class Counter : public framework::CTimerHost {
public:
    void OnTimer(UINT_PTR id) override { fired = static_cast<int>(id); }
    int fired = 0;
};

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared, which is why Q_OBJECT and the moc include at the end are needed.
class FrameworkTest : public QObject {
    Q_OBJECT

private:
    // What the recording handler saw since init, oldest first, each entry as "caption|text".
    std::vector<std::string> boxes;
    // The handler that was in place before init. cleanup gives it back, and the confirm box test
    // uses it to get a real box.
    framework::MessageBoxHandler previous;

private slots:
    // Qt Test calls this once before the first test, while init and cleanup surround each one.
    void initTestCase() { framework::InstallQtApplicationHooks(); }
    void init() {
        boxes.clear();
        previous =
            framework::SetMessageBoxHandler([this](const framework::MessageBoxRequest& request) {
                boxes.push_back(request.caption + "|" + request.text);
                // The answer has to differ from 0, because the worker thread test takes 0 to mean
                // that no answer has come yet.
                return IDOK;
            });
    }
    // Qt Test calls this after a failed test too, so the handler that captures this object does
    // not stay installed.
    void cleanup() { framework::SetMessageBoxHandler(previous); }

    void dialogUnitsBecomeTheSamePixelsEverywhere() {
        // The result is rounded to the nearest integer with halves going away from zero: 3 * 1 / 2
        // is 1.5 and gives 2, -1.5 gives -2, and 5 * 13 / 8 is 8.125 and gives 8.
        QCOMPARE(framework::MulDiv(3, 1, 2), 2);
        QCOMPARE(framework::MulDiv(-3, 1, 2), -2);
        QCOMPARE(framework::MulDiv(5, 13, 8), 8);
        // Horizontal units count 3/2 pixels and vertical ones 13/8: x 20 gives 30, y 14 gives
        // 22.75 and so 23, width 54 gives 81, height 8 gives 13.
        QCOMPARE(framework::DluToPixels(20, 14, 54, 8), QRect(30, 23, 81, 13));
        QCOMPARE(framework::DluToPixels(78, 116, 126, 43), QRect(117, 189, 189, 70));
        SettingsDialog dialog;
        QVERIFY(dialog.Create(nullptr));
        // A dialog that already has its window refuses to be created again; DestroyWindow has to
        // come first.
        QVERIFY(!dialog.Create(nullptr));
        // The template's 243 x 177 units are 364.5 x 287.625 pixels, rounded to 365 x 288.
        QCOMPARE(dialog.size(), QSize(365, 288));
        QCOMPARE(dialog.GetDlgItem(1002)->geometry(), QRect(117, 73, 60, 20));
        QCOMPARE(dialog.GetDlgItem(-1), nullptr);
        QCOMPARE(dialog.GetDlgItem(9999), nullptr);
    }

    void dataExchangeBothWays() {
        SettingsDialog dialog;
        dialog.Create(nullptr);
        // The edits start empty from the template, so the texts checked below can only come from
        // the members.
        QVERIFY(dialog.UpdateData(false));
        QCOMPARE(static_cast<QLineEdit*>(dialog.GetDlgItem(1001))->text(), QString("VNL4420"));
        QCOMPARE(static_cast<QLineEdit*>(dialog.GetDlgItem(1002))->text(), QString("42"));
        QVERIFY(static_cast<QCheckBox*>(dialog.GetDlgItem(1003))->isChecked());
        static_cast<QLineEdit*>(dialog.GetDlgItem(1001))->setText("changed");
        static_cast<QLineEdit*>(dialog.GetDlgItem(1002))->setText("-7");
        static_cast<QCheckBox*>(dialog.GetDlgItem(1003))->setChecked(false);
        QVERIFY(dialog.UpdateData(true));
        QCOMPARE(dialog.text, std::string("changed"));
        QCOMPARE(dialog.number, -7);
        QCOMPARE(dialog.shown, FALSE);
        QVERIFY(boxes.empty());
    }

    void aNonIntegerIsRefusedAndTheMemberKept() {
        SettingsDialog dialog;
        dialog.Create(nullptr);
        // Three ways to be no int: text after the digits, nothing at all, and a number beyond the
        // range of a 32-bit int.
        for (const char* text : {"12x", "", "99999999999"}) {
            static_cast<QLineEdit*>(dialog.GetDlgItem(1002))->setText(text);
            QVERIFY(!dialog.UpdateData(true));
            QCOMPARE(dialog.number, 42);
        }
        // Each refusal shows one box, so three bad texts leave three entries.
        QCOMPARE(boxes.size(), size_t(3));
        QCOMPARE(boxes[0], std::string("Probix4420|Please enter an integer."));
    }

    void aMessageBoxFromAnotherThreadWaitsForTheGuiThread() {
        std::atomic<int> answer{0};
        std::thread worker([&] { answer = AfxMessageBox("from the worker"); });
        // Waiting here keeps the event loop running, which the worker's box needs. Joining the
        // worker first would block the thread it is waiting for.
        QVERIFY(QTest::qWaitFor([&] { return answer.load() != 0; }));
        worker.join();
        QCOMPARE(answer.load(), IDOK);
        QCOMPARE(boxes, std::vector<std::string>{"Probix4420|from the worker"});
        // The text comes before the caption in the call but after it in the record. The trailing
        // line break is kept.
        MessageBoxA(nullptr, "failure: CreateService. err: 5\n", "test", MB_OK);
        QCOMPARE(boxes.back(), std::string("test|failure: CreateService. err: 5\n"));
    }

    // A question whose OK says what it starts: the shown box has Start and Cancel, and Cancel
    // answers IDCANCEL.
    void aConfirmBoxNamesWhatItStarts() {
        framework::SetMessageBoxHandler(previous);
        QStringList buttons;
        // Queued before the box opens, because AfxConfirmBox does not return until the box is
        // closed; the timer then fires inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            // A picture of the box is saved when the variable names a folder; without it the test
            // runs the same.
            if (const char* shots = std::getenv("PROBIX_SHOTS_DIR"))
                box->grab().save(QString(shots) + "/confirm-box.png");
            box->button(QMessageBox::Cancel)->click();
        });
        QCOMPARE(AfxConfirmBox("The offline tests take eth0 off the network.", "Start"), IDCANCEL);
        // The order of buttons in a message box depends on the platform's style, so the names are
        // compared sorted.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Cancel", "Start"}));
    }

    void theListOrderIsBlindToCaseAndKeepsEqualTextsInTheirPlace() {
        struct Case {
            const char* a;
            const char* b;
            int order;
        };
        for (const Case& c :
             std::initializer_list<Case>{{"apple", "Banana", -1},
                                         {"NETXFR.sys", "netxfr.SYS", 0},
                                         {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0},
                                         {"a", "ab", -1},
                                         {"\xFF\xFE", "a", 1}}) {
            // The size of the result does not matter, just its sign: 5 becomes 1 - 0 = 1 and -5
            // becomes 0 - 1 = -1.
            const int order = framework::CompareListText(c.a, c.b);
            QVERIFY2((order > 0) - (order < 0) == c.order, c.a);
        }
        std::vector<std::string> files = {"b.sys", "A.inf", "B.SYS", "a.inf"};
        // "A.inf" stands before "a.inf" and "b.sys" before "B.SYS" in the input, and both pairs
        // must come out in that order, so the sort has to be stable.
        framework::SortLikeListBox(files);
        QCOMPARE(files, (std::vector<std::string>{"A.inf", "a.inf", "b.sys", "B.SYS"}));
    }

    void timersById() {
        Counter counter;
        QCOMPARE(counter.SetTimer(20, 1), UINT_PTR(20));
        QVERIFY(counter.IsTimerRunning(20));
        QVERIFY(QTest::qWaitFor([&] { return counter.fired == 20; }));
        // True although the timer has already fired: it stays registered until it is killed. A
        // second kill, or an id never set, gives false.
        QVERIFY(counter.KillTimer(20));
        QVERIFY(!counter.IsTimerRunning(20));
        QVERIFY(!counter.KillTimer(20));
        QVERIFY(!counter.KillTimer(30));
    }

    void viewsByNameAndTheirDocument() {
        struct TestView : QWidget, framework::CView {
            explicit TestView(QWidget* parent) : QWidget(parent) {}
            void OnUpdate(framework::CView*, LPARAM hint, QObject*) override { lastHint = hint; }
            LPARAM lastHint = 0;
        };
        framework::RegisterRuntimeClass(
            {"TestView", [](QWidget* parent) { return new TestView(parent); }});
        const framework::CRuntimeClass* runtimeClass = framework::FromName("TestView");
        QVERIFY(runtimeClass);
        QCOMPARE(framework::FromName("Nothing"), nullptr);
        // The parent owns both views and is declared before the document, so at the end of the
        // test the document goes first, while its views still exist.
        QWidget parent;
        auto* first = static_cast<TestView*>(runtimeClass->CreateObject(&parent));
        auto* second = static_cast<TestView*>(runtimeClass->CreateObject(&parent));
        QCOMPARE(first->parentWidget(), &parent);
        framework::CDocument doc;
        doc.AddView(first);
        doc.AddView(second);
        QCOMPARE(first->GetDocument(), &doc);
        // The view passed as the sender is left out: the first keeps its hint of 0 and the second
        // gets 7.
        doc.UpdateAllViews(first, 7);
        QCOMPARE(first->lastHint, LPARAM(0));
        QCOMPARE(second->lastHint, LPARAM(7));
    }

    void aDestroyedDialogIsBuiltAgainWhole() {
        QWidget parent;
        SettingsDialog dialog;
        QVERIFY(dialog.Create(&parent));
        new QTimer(&dialog); // a child that is no control
        dialog.DestroyWindow();
        QVERIFY(dialog.findChildren<QWidget*>().isEmpty());
        QVERIFY(dialog.Create(&parent));
        // Four is the number of items in the template, so nothing is left over or doubled. Only
        // direct children count, since a control may have widgets inside it.
        QCOMPARE(dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 4);
    }

    void aMinimisedModalDialogComesBack() {
        framework::DialogTemplate dialogTemplate;
        dialogTemplate.caption = "c";
        dialogTemplate.cx = 100;
        dialogTemplate.cy = 40;
        framework::CModalDialog dialog(dialogTemplate, nullptr);
        dialog.Create();
        dialog.show();
        dialog.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!(dialog.windowState() & Qt::WindowMinimized));
        QVERIFY(dialog.isVisible());
    }

    void theTrayIconRecord() {
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof data;
        // The icon is found again by window handle and id together; here the handle is just this
        // object's address and no window is behind it.
        data.hWnd = reinterpret_cast<HWND>(this);
        data.uID = 9000;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = 0x401;
        std::strcpy(data.szTip, "Talvo Lan Utility");
        framework::SetTrayProbe([] { return false; });
        QVERIFY2(!Shell_NotifyIconA(NIM_ADD, &data), "no notification area, no icon");
        QVERIFY(!framework::IsTrayIconShown(data.hWnd, 9000));
        framework::SetTrayProbe([] { return true; });
        QVERIFY(Shell_NotifyIconA(NIM_ADD, &data));
        QVERIFY(framework::IsTrayIconShown(data.hWnd, 9000));
        QVERIFY(!Shell_NotifyIconA(NIM_ADD, &data));
        QVERIFY(Shell_NotifyIconA(NIM_DELETE, &data));
        QVERIFY(!framework::IsTrayIconShown(data.hWnd, 9000));
        QVERIFY(!Shell_NotifyIconA(NIM_DELETE, &data));
        // An empty probe replaces the fixed answer, so it does not reach the tests that follow.
        framework::SetTrayProbe({});
    }

    // The tray's menu opens beside its icon at every edge of the screen, never over it.
    void trayMenuOpensBesideItsIcon_data() {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("expected");
        // A 1024 x 700 screen and a 160 x 90 menu.
        QTest::newRow("top left: below") << QRect(0, 0, 28, 28) << QPoint(3, 1) << QPoint(3, 28);
        // A 160 wide menu at x 1020 would leave the screen, so x becomes 1024 - 160 = 864; y is
        // the icon's lower edge, 28.
        QTest::newRow("top right: below, kept on screen")
            << QRect(996, 0, 28, 28) << QPoint(1020, 27) << QPoint(864, 28);
        // There is no room below, so the menu ends where the icon begins: 672 - 90 = 582.
        QTest::newRow("bottom left: above")
            << QRect(0, 672, 28, 28) << QPoint(5, 699) << QPoint(5, 582);
        QTest::newRow("bottom right: above")
            << QRect(996, 672, 28, 28) << QPoint(1023, 672) << QPoint(864, 582);
        QTest::newRow("an icon with no geometry: at the pointer")
            << QRect() << QPoint(500, 300) << QPoint(500, 300);
        // With a screen 150 high there are 40 pixels above the icon and 150 - 68 = 82 below, both
        // less than 90. Below is larger, so y is 68 and the menu runs past the bottom.
        QTest::newRow("a screen too short for either side: the larger side")
            << QRect(0, 40, 28, 28) << QPoint(3, 50) << QPoint(3, 68);
    }
    void trayMenuOpensBesideItsIcon() {
        QFETCH(QRect, icon);
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, expected);
        const QSize menu(160, 90);
        // The row's name picks the screen height, so renaming that row must keep the words "too
        // short".
        const bool shortScreen = QString(QTest::currentDataTag()).contains("too short");
        const QRect screen(0, 0, 1024, shortScreen ? 150 : 700);
        const QPoint at = framework::TrayMenuPosition(icon, menu, screen, pointer);
        QCOMPARE(at, expected);
        if (icon.isValid() && !shortScreen) {
            QVERIFY(!QRect(at, menu).intersects(icon));
            QVERIFY(screen.contains(QRect(at, menu)));
        }
    }
};

} // namespace

QTEST_MAIN(FrameworkTest)
#include "framework_test.moc"
