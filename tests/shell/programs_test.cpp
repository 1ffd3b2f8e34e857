// HaltDrv and probix as separate programs on a machine folder.
#include "platform/windows_api.h"
#include "shell/app_messages.h"
#include "support/lab_fixture.h"

#include <nlohmann/json.hpp>

namespace {

// Shares one helper among the tests, so each program runs as a real child process against the
// fixture's own folder. What a program leaves behind can then be read back from this process
// through platform calls such as IsServiceRunning.
class ProgramsTest : public testsupport::LabTest {
protected:
    // The leading assignments set the environment of this one command only. Program and arguments
    // are spliced in without quotes, so the shell splits and interprets them.
    testsupport::CommandResult Run(const std::string& program, const std::string& arguments = "") {
        return testsupport::RunCommand("PROBIX_PREFIX='" + Root().string() +
                                       "' PROBIX_TIME_SCALE=1000 " + program + " " + arguments);
    }
};

TEST_F(ProgramsTest, HaltDrvStopsTheProtocolDriverAndAlwaysEndsWithZero) {
    StartDrivers();
    auto stopped = Run(HALTDRV_PATH, "any arguments");
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_EQ(stopped.out + stopped.err, "");
    EXPECT_FALSE(platform::IsServiceRunning("NetXfr"));
    EXPECT_TRUE(platform::IsServiceRunning("Chkdrv20")) << "only NetXfr";
    // A second run finds nothing left to stop and must still exit with 0.
    EXPECT_EQ(Run(HALTDRV_PATH).exitCode, 0) << "already stopped";

    // Deleting the service gives the third case: after running and already stopped, the name is no
    // longer registered at all.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "NetXfr", DELETE_ACCESS);
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    auto missing = Run(HALTDRV_PATH);
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.out + missing.err, "");
}

TEST_F(ProgramsTest, ProbixListsTheInventoryAndUnloadsTheDrivers) {
    auto listed = Run(PROBIX_PATH, "list --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    auto list = nlohmann::json::parse(listed.out);
    ASSERT_EQ(list.size(), 3u);
    // These checks go by position, so the order of the listing is part of what the test fixes.
    EXPECT_EQ(list[0]["mac"], "00:1D:9A:44:20:01");
    EXPECT_EQ(list[0]["io_base"], 0xE800);
    EXPECT_EQ(list[0]["flags"], 9);
    EXPECT_EQ(list[0]["current"], true);
    EXPECT_EQ(list[1]["io_base"], 0xD800);
    EXPECT_EQ(list[1]["current"], false);
    EXPECT_EQ(list[2]["flags"], 1);
    EXPECT_EQ(list[2]["io_base"], 0);
    EXPECT_EQ(list[2]["description"], "Intel(R) 82574L Gigabit Network Connection");

    // Error 1060 is the Windows code for a service that does not exist, so Chkdrv20 must be
    // unregistered, not merely stopped. NetXfr only has to be stopped. Comparing rfind at position
    // 0 with 0 requires the text at the very start.
    auto query = testsupport::RunCommand(std::string(PREFIXCTL_PATH) + " --prefix '" +
                                         Root().string() + "' sc query Chkdrv20");
    EXPECT_EQ(query.err.rfind("error 1060: ", 0), 0u) << query.err;
    EXPECT_FALSE(platform::IsServiceRunning("NetXfr"));

    auto text = Run(PROBIX_PATH, "list");
    EXPECT_NE(text.out.find("* 0  00:1D:9A:44:20:01  io 0xE800  flags 0x09  VNL4420"),
              std::string::npos)
        << text.out;
}

TEST_F(ProgramsTest, ProbixSaysWhyItCannotStart) {
    // With NetXfr unregistered before the launch, loading it fails with 1060, which the message
    // below must report word for word.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "NetXfr", DELETE_ACCESS);
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    auto failed = Run(PROBIX_PATH, "list");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(
        failed.err,
        "Fail to load VNL4420 protocol driver. Please uninstall and then install this program "
        "again.\nError No: 1060\n");
}

TEST_F(ProgramsTest, ProbixRefusesWhileTheProgramRuns) {
    // The endpoint is held in a local variable so that it is still there while the child runs.
    auto window = platform::WindowEndpoint::Create(kMainWindowTitle, [](UINT, WPARAM, LPARAM) {});
    auto refused = Run(PROBIX_PATH, "list");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Probix4420 is running"), std::string::npos) << refused.err;
    EXPECT_FALSE(platform::IsServiceRunning("NetXfr")) << "nothing was loaded";
}

} // namespace
