// Probix4420: the tray utility for the VNL4420/4410 gigabit Ethernet controllers.
#include "core/diag_strings.h"
#include "drivers/driver_setup.h"
#include "framework/core/message_box.h"
#include "framework/qt_application_hooks.h"
#include "framework/session_bus.h"
#include "framework/termination_signals.h"
#include "hardware/hardware_selection.h"
#include "resources/resource_ids.h"
#include "shell/main_frame.h"
#include "shell/probix4420_app.h"

#include "platform/program_version.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before Qt starts, so that it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Probix4420 %s\n", platform::kProgramVersion);
        return 0;
    }
    framework::KeepSessionBusFromAutolaunching();
    QApplication application(argc, argv);
    // Docks and task bars find the window's icon and name through its desktop file.
    QGuiApplication::setDesktopFileName("probix4420");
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
