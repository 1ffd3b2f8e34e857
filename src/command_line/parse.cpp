#include "command_line/parse.h"

namespace command_line {

std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
    app.footer(kExitCodesHelp);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kExitSuccess : kExitUsage;
    }
    return std::nullopt;
}

} // namespace command_line
