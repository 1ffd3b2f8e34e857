// Probix4420: the tray utility for the VNL4420/4410 gigabit Ethernet controllers.
#include "core/diag_strings.h"
#include "drivers/driver_setup.h"
#include "framework/core/message_box.h"
#include "framework/qt_application_hooks.h"
#include "framework/termination_signals.h"
#include "hardware/hardware_selection.h"
#include "resources/resource_ids.h"
#include "shell/main_frame.h"
#include "shell/probix4420_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    framework::InstallQtApplicationHooks();
    // The window lives on in the tray when it is closed; the main frame ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterProgramResources();
    AddDiagStrings();
    drivers::RegisterWithPlatform(hardware::ChooseSource());
    if (const std::string problem = drivers::StartupProblem(); !problem.empty()) {
        AfxMessageBox(problem);
        return 1;
    }
    CProbix4420App app(argc, argv);
    // Caught from the start: a signal during start-up is acted on once the window runs.
    framework::OnTerminationSignals([&app] {
        if (CMainFrame* frame = app.MainFrame())
            frame->RequestEnd();
    });
    if (!app.InitInstance())
        return 0;
    return QApplication::exec();
}
