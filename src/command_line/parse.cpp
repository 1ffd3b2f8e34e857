/*
 * Gives the programs one way to parse a command line, with shared help text, version flag and exit
 * codes, and a range check for numeric options.
 */
#include "command_line/parse.h"

#include "platform/program_version.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace command_line {

std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
    app.footer(kExitCodesHelp);
    std::string_view program = argc > 0 ? argv[0] : "";
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    program = program.substr(program.find_last_of('/') + 1);
    app.set_version_flag("--version", std::string(program) + " " + platform::kProgramVersion,
                         "print the program's version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version, with exit code 0; other codes become
        // kExitUsage.
        return app.exit(e) == 0 ? kExitSuccess : kExitUsage;
    }
    return std::nullopt;
}

CLI::Validator NumberFromTo(double least, double most) {
    std::ostringstream range;
    range << least << " to " << most;
    return CLI::Validator(
        [least, most, range = range.str()](const std::string& text) {
            char* end = nullptr;
            errno = 0;
            const double value = std::strtod(text.c_str(), &end);
            // The whole text must be a finite number: "5x" leaves a rest, "1e999" sets errno, and
            // "inf" fails isfinite.
            const bool number =
                !text.empty() && errno == 0 && end && *end == '\0' && std::isfinite(value);
            if (number && value >= least && value <= most)
                return std::string();
            return "takes a number from " + range + " (got " + text + ")";
        },
        "NUMBER");
}

} // namespace command_line
