// HaltDrv as a separate program on a machine folder.
#include "platform/windows_api.h"
#include "support/lab_fixture.h"

namespace {

class ProgramsTest : public testsupport::LabTest {
protected:
    testsupport::CommandResult Run(const std::string& program, const std::string& arguments = "") {
        return RunOnFolder(program, arguments);
    }
};

TEST_F(ProgramsTest, HaltDrvStopsTheProtocolDriverAndAlwaysEndsWithZero) {
    StartDrivers();
    auto stopped = Run(HALTDRV_PATH, "any arguments");
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_EQ(stopped.out + stopped.err, "");
    EXPECT_FALSE(platform::IsServiceRunning("NetXfr"));
    EXPECT_TRUE(platform::IsServiceRunning("Chkdrv20")) << "only NetXfr";
    EXPECT_EQ(Run(HALTDRV_PATH).exitCode, 0) << "already stopped";

    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "NetXfr", DELETE_ACCESS);
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    auto missing = Run(HALTDRV_PATH);
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.out + missing.err, "");
}

} // namespace
