// Probix4420: the tray utility for the VNL4420/4410 gigabit Ethernet controllers.
#include "core/diag_strings.h"
#include "drivers/driver_setup.h"
#include "framework/core/message_box.h"
#include "framework/qt_application_hooks.h"
#include "framework/session_bus.h"
#include "framework/termination_signals.h"
#include "framework/translation.h"
#include "hardware/selection/hardware_selection.h"
#include "resources/resource_ids.h"
#include "shell/main_frame.h"
#include "shell/probix4420_app.h"

#include "platform/heap_pages.h"
#include "platform/program_version.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: Probix4420 [--host | --lab] [/hw]\n"
    "       Probix4420 --version | --help\n"
    "The tray utility for the VNL4420/4410 gigabit Ethernet controllers.\n"
    "  --host     show this machine's adapters (PROBIX_HARDWARE=linux)\n"
    "  --lab      show the simulated lab of the machine folder (PROBIX_HARDWARE=sim)\n"
    "  /hw        start hidden in the notification area, as the start-up launch does\n"
    "  --version  print the version and exit\n"
    "  --help     print this help and exit\n"
    "Exit status: 0 when the program ends normally, 1 when it cannot start.\n";

// Qt ends a program it cannot give a display with an abort; the window says why instead.
bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    platform::UseHugeHeapPages();
    argc = hardware::TakeHardwareOption(argc, argv);
    // Answered before Qt starts, so that they work without a display, and do nothing else.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Probix4420 %s\n", platform::kProgramVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!HasDisplay()) {
        std::fputs("Probix4420 cannot start: there is no display (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    framework::KeepSessionBusFromAutolaunching();
    QApplication application(argc, argv);
    // Docks and task bars find the window's icon and name through its desktop file.
    QGuiApplication::setDesktopFileName("probix4420");
    framework::InstallQtApplicationHooks();
    framework::InstallTranslation();
    // The window lives on in the tray when it is closed; the main frame ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterProgramResources();
    core::AddDiagStrings();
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
        return app.RefusedStartExitCode();
    return QApplication::exec();
}
