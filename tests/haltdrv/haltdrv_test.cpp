// HaltDrv as a separate program on a machine folder.
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "support/lab_fixture.h"

namespace {

// Starts the built programs as separate processes on the fixture's machine folder and judges them
// by exit code, output and the state of the services afterwards. Each test starts the drivers
// first, so that a service that was stopped can be told from one that was left alone.
class ProgramsTest : public testsupport::LabTest {
protected:
    testsupport::CommandResult Run(const std::string& program, const std::string& arguments = "") {
        return RunOnFolder(program, arguments);
    }
};

TEST_F(ProgramsTest, HaltDrvStopsTheProtocolDriverAndAlwaysEndsWithZero) {
    StartDrivers();
    // The arguments are ignored: the driver is stopped all the same and nothing is printed.
    auto stopped = Run(HALTDRV_PATH, "any arguments");
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_EQ(stopped.out + stopped.err, "");
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName));
    EXPECT_TRUE(platform::IsServiceRunning(protocol::kDiagServiceName)) << "only NetXfr";
    EXPECT_EQ(Run(HALTDRV_PATH).exitCode, 0) << "already stopped";

    // With the service deleted and both handles closed, the last run meets a driver that is not
    // installed at all, and must still be silent and end with 0.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, protocol::kPacketServiceName, DELETE_ACCESS);
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    auto missing = Run(HALTDRV_PATH);
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.out + missing.err, "");
}

TEST_F(ProgramsTest, HelpAndVersionAnswerAndDoNothingElse) {
    StartDrivers();
    const struct {
        const char* program;
        const char* arguments;
        const char* says;
    } cases[] = {
        {HALTDRV_PATH, "--help", "Usage: HaltDrv"},
        {HALTDRV_PATH, "--version", "HaltDrv "},
        {PROBIX4420_PATH, "--help", "Usage: Probix4420 [--host | --lab] [/hw]"},
        // The hardware's option is taken out wherever it stands.
        {PROBIX4420_PATH, "--host --help", "Usage: Probix4420"},
        {HALTDRV_PATH, "--help --lab", "Usage: HaltDrv [--host | --lab]"},
        {PROBIX4420_PATH, "--version", "Probix4420 "},
    };
    // A running packet service after each call proves that HaltDrv answered without doing its
    // work, even with a second option beside --help.
    for (const auto& c : cases) {
        // No display either: the answer needs none.
        const auto answered = testsupport::RunCommand(
            std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PROBIX_PREFIX=") +
            Root().string() + " " + c.program + " " + c.arguments);
        EXPECT_EQ(answered.exitCode, 0) << c.program << " " << c.arguments;
        EXPECT_NE(answered.out.find(c.says), std::string::npos) << answered.out;
        EXPECT_TRUE(platform::IsServiceRunning(protocol::kPacketServiceName))
            << c.program << " " << c.arguments;
    }
    // Without --help or --version the program does need a display, so the same empty environment
    // now gives exit code 1 and a message on stderr.
    const auto noDisplay = testsupport::RunCommand(
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PROBIX_PREFIX=") +
        Root().string() + " " + PROBIX4420_PATH);
    EXPECT_EQ(noDisplay.exitCode, 1);
    EXPECT_NE(noDisplay.err.find("Probix4420 cannot start: there is no display"), std::string::npos)
        << noDisplay.err;
}

} // namespace
