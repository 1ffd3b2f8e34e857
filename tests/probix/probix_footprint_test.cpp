// What probix costs to start: scripts run it often, so it loads no GUI library, and the libraries
// only the real host needs (libpci, libkmod) stay unloaded on the lab.
#include "support/machine_folder_fixture.h"

#include <sstream>
#include <string>

namespace {

class ProbixFootprintTest : public testsupport::MachineFolderTest {};

TEST_F(ProbixFootprintTest, ListsTheLabWithNoGuiOrHostLibraryLoaded) {
    const std::string setUp = "export PROBIX_PREFIX='" + Root().string() +
                              "' PROBIX_TIME_SCALE=1000; '" + PREFIXCTL_PATH +
                              "' init >/dev/null && ";
    // The loader names every object it maps, needed or opened later.
    const auto listed = testsupport::RunCommand("sh -c \"" + setUp + "LD_DEBUG=files '" +
                                                PROBIX_PATH + "' list --json\"");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::istringstream lines(listed.err);
    int mapped = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("file=") == std::string::npos)
            continue;
        ++mapped;
        for (const char* library : {"libQt6", "libpci", "libkmod", "libX11", "libxcb"})
            EXPECT_EQ(line.find(library), std::string::npos) << line;
    }
    EXPECT_GT(mapped, 0) << "the loader said nothing of what it mapped";
}

} // namespace
