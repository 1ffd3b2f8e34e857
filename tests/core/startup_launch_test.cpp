// The autostart entry's Exec line, in the form a launcher parses.
#include "core/startup_launch.h"

#include <gtest/gtest.h>

namespace {

// Checks three layers of writing an autostart entry: quoting one argument, building the whole
// command, and escaping a plain string value, where quotes, percent and dollar signs stay as they
// are.
TEST(StartupLaunchTest, ExecArgumentsAreQuotedAndEscapedAsLaunchersReadThem) {
    const struct {
        const char* argument;
        const char* written;
    } cases[] = {
        {"Probix4420", "Probix4420"},
        {"/opt/probix/Probix4420", "/opt/probix/Probix4420"},
        {"/home/a b/Probix4420", R"("/home/a b/Probix4420")"},
        {"100%", "100%%"}, // a field code otherwise
        {"%f", "%%f"},
        {"$HOME", R"("\\$HOME")"}, // quoted, then the backslash escaped
        {"say \"x\"", R"("say \\"x\\"")"},
        {"back\\slash", R"("back\\\\slash")"}, // four backslashes for one
        {"a`b`", R"("a\\`b\\`")"},
        {"line\nbreak", R"("line\nbreak")"},
        {"", R"("")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::DesktopExecArgument(c.argument), c.written) << c.argument;
}

// The second argument chooses between a bare command and one run through env with PROBIX_PREFIX
// set to the working directory; the third adds --host before /hw. In a string value a leading
// space becomes \s, which a reader would otherwise strip.
TEST(StartupLaunchTest, AnotherFolderIsTheEntrysWorkingDirectory) {
    EXPECT_EQ(core::AutostartExec("Probix4420", true, false), "Probix4420 /hw");
    EXPECT_EQ(core::AutostartExec("Probix4420", true, true), "Probix4420 --host /hw")
        << "the hardware the window showed";
    EXPECT_EQ(core::AutostartExec("/opt/my p/Probix4420", false, false),
              R"(env PROBIX_PREFIX=. "/opt/my p/Probix4420" /hw)");
    EXPECT_EQ(core::DesktopStringValue(R"(/tmp/odd %f $HOME "x")"), R"(/tmp/odd %f $HOME "x")");
    EXPECT_EQ(core::DesktopStringValue(" a\\b\n"), R"(\sa\\b\n)");
}

} // namespace
