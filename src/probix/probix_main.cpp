// probix: the command-line companion of Probix4420, for scripts and headless machines.
#include "command_line/completion.h"
#include "command_line/error_output.h"
#include "command_line/parse.h"
#include "core/diag_strings.h"
#include "drivers/driver_setup.h"
#include "hardware/selection/hardware_selection.h"
#include "platform/heap_pages.h"
#include "probix/completion_values.h"
#include "probix/diag_command.h"
#include "probix/export_command.h"
#include "probix/host_diag_command.h"
#include "probix/list_command.h"
#include "probix/params_command.h"
#include "probix/show_command.h"
#include "probix/stop_signals.h"

int main(int argc, char** argv) {
    platform::UseHugeHeapPages();
    argc = hardware::TakeHardwareOption(argc, argv);
    core::AddDiagStrings();
    drivers::RegisterWithPlatform(hardware::ChooseSource());
    // A signal while a command runs lets it finish and unload the drivers.
    probix::StopSignals stop;
    CLI::App app{"Lists, tests and configures VNL4420/4410 adapters without the window."};
    app.require_subcommand(1);
    // Taken out of the arguments before parsing (they may stand anywhere); listed for --help.
    app.add_flag("--host")->description("use this machine's adapters (PROBIX_HARDWARE=linux)");
    app.add_flag("--lab")->description(
        "use the simulated lab of the machine folder (PROBIX_HARDWARE=sim)");
    int exitCode = 0;
    probix::AddListCommand(app, exitCode);
    probix::AddDiagCommand(app, exitCode);
    probix::AddIdentifyCommand(app, exitCode);
    probix::AddParamsCommands(app, exitCode);
    probix::AddShowCommand(app, exitCode);
    probix::AddExportCommand(app, exitCode);
    command_line::AddCompleteCommand(app, probix::CompletionValues, exitCode);
    if (auto ended = command_line::Parse(app, argc, argv))
        return command_line::FinishOutput(*ended);
    return command_line::FinishOutput(exitCode);
}
