// The program's window on the default lab, offscreen: the document, the main frame with its
// tree and property view, and helpers to click and read controls as a user would.
#pragma once

#include "support/lab_fixture.h"
#include "support/message_box_recorder.h"

#include "core/probix4420_doc.h"
#include "layout/lnic_view.h"
#include "layout/rdiag_view.h"
#include "shell/main_frame.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace testsupport {

class WindowTest : public LabTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the document and the main window and runs the views' initial update.
    void OpenWindow();
    void CloseWindow();
    CRDiagView& View() const;
    CLNicView& Tree() const;
    // Selects the adapter's item in the tree as a click does (-1: the root).
    void SelectAdapter(int index);
    std::vector<std::string> Tabs() const;
    std::string ActiveTab() const;
    void ActivateTab(const std::string& title);

    static std::string Text(QWidget* dialog, int id);
    static void Click(QWidget* dialog, int id);
    static bool IsChecked(QWidget* dialog, int id);
    static bool IsEnabled(QWidget* dialog, int id);
    static bool IsShown(QWidget* dialog, int id);
    static void SetText(QWidget* dialog, int id, const std::string& text);
    // Sets a value in the driver key of the adapter at that index.
    void SetDriverValue(int index, const char* name, const char* value);
    void DeleteDriverValue(int index, const char* name);
    std::string DriverValue(int index, const char* name);

    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<CProbix4420Doc> doc;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace testsupport
