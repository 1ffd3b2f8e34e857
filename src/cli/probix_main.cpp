// probix: the command-line companion of Probix4420, for scripts and headless machines.
#include "cli/diag_command.h"
#include "cli/list_command.h"
#include "cli/params_command.h"
#include "cli/show_command.h"
#include "cli/stop_signals.h"
#include "command_line/parse.h"
#include "drivers/driver_setup.h"

int main(int argc, char** argv) {
    drivers::RegisterWithPlatform();
    // A signal while a command runs lets it finish and unload the drivers.
    cli::StopSignals stop;
    CLI::App app{"Lists, tests and configures VNL4420/4410 adapters without the window."};
    app.require_subcommand(1);
    int exitCode = 0;
    cli::AddListCommand(app, exitCode);
    cli::AddDiagCommand(app, exitCode);
    cli::AddParamsCommands(app, exitCode);
    cli::AddShowCommand(app, exitCode);
    if (auto ended = command_line::Parse(app, argc, argv))
        return *ended;
    return exitCode;
}
