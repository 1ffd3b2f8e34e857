// The Driver page's files: what an INF's install section copies.
#include "core/driver_info.h"
#include "platform/machine_folder.h"
#include "support/machine_folder_fixture.h"

#include <fstream>

namespace {

using DriverInfoTest = testsupport::MachineFolderTest;

TEST_F(DriverInfoTest, EachNamedFileListIsReadOnce) {
    platform::EnsureMachineFolder();
    std::string text = "[Install]\nCopyFiles = Files, files, Missing, FILES, Other\n"
                       "[Files]\nnetxfr.sys\nhaltdrv.exe\n[Other]\nnetaddr.dll\n";
    // Many sections before the ones named: found by name, not by their place in the file.
    for (int i = 0; i < 2000; ++i)
        text += "[Filler" + std::to_string(i) + "]\nx = y\n";
    std::ofstream(platform::WindowsFolder() / "INF" / "big.inf") << text;
    EXPECT_EQ(core::InstallSectionFiles("big.inf", "install"),
              (std::vector<std::string>{"netxfr.sys", "haltdrv.exe", "netaddr.dll"}));
}

} // namespace
