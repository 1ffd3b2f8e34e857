// prefixctl: the administration tool of a machine folder.
#include "command_line/completion.h"
#include "command_line/error_output.h"
#include "command_line/parse.h"
#include "drivers/driver_setup.h"
#include "hardware/selection/hardware_selection.h"
#include "hardware/sim/default_lab.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "prefixctl/lab_commands.h"
#include "prefixctl/post_command.h"
#include "prefixctl/reg_commands.h"
#include "prefixctl/sc_commands.h"
#include "prefixctl/tool_output.h"

// Registers the commands, parses the line and passes the exit code to FinishOutput. The command
// callbacks run inside Parse and leave their result in exitCode, which starts at 0. The variables
// they refer to are locals of main, so those references stay valid for the whole parse.
int main(int argc, char** argv) {
    CLI::App app{"Administers a Probix4420 machine folder: its registry, services and lab."};
    app.require_subcommand(1);
    std::string prefix;
    app.add_option("--prefix", prefix, "the machine folder (default: PROBIX_PREFIX)");
    int exitCode = 0;

    std::string lab = "default";
    auto* init = app.add_subcommand("init", "create a machine folder with a lab");
    init->add_option("--lab", lab, "the lab to install");
    init->callback([&] {
        std::string error;
        // A zero code means success and leaves exitCode as it was.
        if (DWORD code = platform::InitMachineFolder(platform::MachineFolder(), lab, error))
            exitCode = prefixctl::ReportError(code, error);
    });
    prefixctl::AddRegCommands(app, exitCode);
    prefixctl::AddScCommands(app, exitCode);
    prefixctl::AddPostCommand(app, exitCode);
    prefixctl::AddLabCommands(app, exitCode);
    command_line::AddCompleteCommand(
        app,
        [](const command_line::CompletionPlace& place) {
            // Only --lab has values to offer; for another option the list is empty.
            return place.option == "--lab"
                       ? std::vector<std::string>(std::begin(hardware::sim::kLabNames),
                                                  std::end(hardware::sim::kLabNames))
                       : std::vector<std::string>();
        },
        exitCode);

    // CLI11 runs this once the line is parsed and before the callbacks of the subcommands, so the
    // folder given with --prefix is in place when a command first uses it.
    app.parse_complete_callback([&] {
        if (!prefix.empty())
            platform::SetMachineFolder(prefix);
        // Once the folder is known: the drivers serve that folder's hardware.
        drivers::RegisterWithPlatform(hardware::ChooseSource());
    });
    // A value from Parse takes the place of exitCode as the result.
    if (auto ended = command_line::Parse(app, argc, argv))
        return command_line::FinishOutput(*ended);
    return command_line::FinishOutput(exitCode);
}
