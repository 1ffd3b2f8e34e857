/*
 * Builds the program's document and main frame on top of the lab fixture and works their controls
 * as a user would. SetUp prepares process-wide state, OpenWindow then creates the windows, and the
 * accessors and tab helpers dereference the frame without a check, so they need OpenWindow first.
 * The control helpers find widgets by resource id in whatever dialog they are given. The driver
 * value helpers bypass the windows and use the registry key of an adapter in the open document.
 */
#include "support/window_fixture.h"

#include "core/diag_strings.h"
#include "framework/core/app_quit.h"
#include "framework/data_exchange.h"
#include "framework/dialog_template.h"
#include "framework/list_box.h"
#include "framework/tray_icon.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "resources/resource_ids.h"

#include <QAbstractButton>
#include <QTabBar>
#include <QTest>

#include <cstring>

namespace testsupport {

void WindowTest::SetUp() {
    LabTest::SetUp();
    framework::ClearQuitRequest();
    RegisterProgramResources();
    core::AddDiagStrings();
    // A fixed answer keeps the tests independent of whether the desktop has a tray.
    framework::SetTrayProbe([] { return true; });
    boxes = std::make_unique<MessageBoxRecorder>();
}

void WindowTest::TearDown() {
    // The window closes while the recorder is still installed, so a box raised during closing is
    // answered too.
    CloseWindow();
    framework::SetTrayProbe({});
    boxes.reset();
    framework::ClearQuitRequest();
}

void WindowTest::OpenWindow() {
    // The frame gets a raw pointer to the document, so the document is created first.
    doc = std::make_unique<CProbix4420Doc>();
    frame = std::make_unique<CMainFrame>(doc.get());
    frame->InitialUpdateFrame();
}

void WindowTest::CloseWindow() {
    // The frame goes before the document it points to. The checks make this work when no window
    // was opened, and keep a document that is already closed from being closed twice.
    frame.reset();
    if (doc && !doc->IsClosed())
        doc->OnCloseDocument();
    doc.reset();
}

CRDiagView& WindowTest::View() const {
    return *frame->PropertyView();
}

CLNicView& WindowTest::Tree() const {
    return *frame->TreeView();
}

// An index without a tree item leaves the selection as it was, and no check fails.
void WindowTest::SelectAdapter(int index) {
    if (QTreeWidgetItem* item = Tree().FindItemByData(index))
        Tree().setCurrentItem(item);
}

std::vector<std::string> WindowTest::Tabs() const {
    std::vector<std::string> titles;
    QTabBar* bar = View().TabControl()->TabBar();
    for (int i = 0; i < bar->count(); ++i)
        titles.push_back(bar->tabText(i).toStdString());
    return titles;
}

std::string WindowTest::ActiveTab() const {
    const int index = View().GetActiveIndex();
    // A negative index means no active page and gives an empty string.
    return index < 0 ? std::string() : Tabs().at(static_cast<size_t>(index));
}

// Sends a mouse click to the middle of the tab, so the switch takes the same path as a user's
// click. An unknown title does nothing.
void WindowTest::ActivateTab(const std::string& title) {
    const auto titles = Tabs();
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title)
            QTest::mouseClick(View().TabControl()->TabBar(), Qt::LeftButton, Qt::NoModifier,
                              View().TabControl()->TabBar()->tabRect(static_cast<int>(i)).center());
}

std::string WindowTest::Text(QWidget* dialog, int id) {
    QWidget* control = framework::GetDlgItem(dialog, id);
    // The marker text lets a test tell a missing control from an empty one.
    return control ? framework::GetControlText(control).toStdString() : "(no control)";
}

// Qt ignores click() on a disabled button, and an id that is missing or no button is passed over
// silently.
void WindowTest::Click(QWidget* dialog, int id) {
    if (auto* button = qobject_cast<QAbstractButton*>(framework::GetDlgItem(dialog, id)))
        button->click();
}

bool WindowTest::IsChecked(QWidget* dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(framework::GetDlgItem(dialog, id));
    return button && button->isChecked();
}

bool WindowTest::IsEnabled(QWidget* dialog, int id) {
    QWidget* control = framework::GetDlgItem(dialog, id);
    return control && control->isEnabled();
}

bool WindowTest::IsShown(QWidget* dialog, int id) {
    QWidget* control = framework::GetDlgItem(dialog, id);
    // isHidden looks at the control's own state, whereas isVisible would also be false whenever a
    // parent is not shown.
    return control && !control->isHidden();
}

void WindowTest::SetText(QWidget* dialog, int id, const std::string& text) {
    if (QWidget* control = framework::GetDlgItem(dialog, id))
        framework::SetControlText(control, QString::fromStdString(text));
}

namespace {

// Opens the adapter's driver key, which the caller must close. Failure is INVALID_HANDLE_VALUE,
// not null, and an index out of range throws from at().
HKEY DriverKey(CProbix4420Doc& doc, int index) {
    return SetupDiOpenDevRegKey(doc.m_hDevInfo,
                                &doc.m_Adapters.at(static_cast<size_t>(index))->m_DevInfoData,
                                DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_ALL_ACCESS);
}

} // namespace

void WindowTest::SetDriverValue(int index, const char* name, const char* value) {
    HKEY key = DriverKey(*doc, index);
    ASSERT_NE(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    // The stored length includes the terminating zero, so "1" is written as 2 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
}

void WindowTest::DeleteDriverValue(int index, const char* name) {
    HKEY key = DriverKey(*doc, index);
    ASSERT_NE(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    // The result is not checked, so deleting a value that is already absent passes.
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

std::string WindowTest::DriverValue(int index, const char* name) {
    HKEY key = DriverKey(*doc, index);
    std::string text = "(absent)";
    platform::QueryTextValue(key, name, 255, text);
    RegCloseKey(key);
    return text;
}

} // namespace testsupport
