/*
 * Describes the About box as a template built in code and hands it to the modal dialog base; the
 * class itself adds only a constructor.
 */
#include "shell/about_dlg.h"

#include "framework/core/message_box.h"
#include "resources/resource_ids.h"

#include "platform/program_version.h"

namespace {

using framework::ControlKind;

framework::DialogTemplate AboutTemplate() {
    framework::DialogTemplate t;
    t.id = 100;
    t.cx = 235;
    t.cy = 55;
    t.caption = "c";
    // The picture and both labels share IDC_STATIC, so only the OK button can be found by its id.
    t.items = {
        {framework::IDC_STATIC, ControlKind::Picture, "", 11, 17, 20, 20, false,
         framework::SS_ICON_STYLE, IDR_MAINFRAME},
        {framework::IDC_STATIC, ControlKind::Label,
         std::string("Talvo LAN Utility: Probix4420 V") + platform::kProgramVersion, 40, 10, 130,
         8},
        {framework::IDC_STATIC, ControlKind::Label, "VNL4420/4410 Gigabit Ethernet Diagnostic", 40,
         25, 130, 8},
        {IDOK, ControlKind::DefaultButton, "OK", 178, 7, 50, 14},
    };
    return t;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* owner) : CModalDialog(AboutTemplate(), owner) {}
