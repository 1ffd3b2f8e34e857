/*
 * Drives the service control calls against the fixture's machine folder, following a kernel driver
 * service from creation through start and stop to deletion. The fixture holds one manager handle
 * per test, and its helpers create a service, place its driver file and read its run state. A
 * refused call is checked in two steps, first its result and then GetLastError, with no other
 * service call between them that could replace the code. Two tests fork a child that opens handles
 * of its own and reports through its exit status, which shows that run state is shared between
 * processes.
 */
#include "platform/last_error.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "protocol/driver_protocol.h"
#include "support/machine_folder_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class ServicesTest : public testsupport::MachineFolderTest {
protected:
    void SetUp() override {
        m_manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use the
        // manager without checking it again.
        ASSERT_NE(m_manager, nullptr);
    }
    void TearDown() override { CloseServiceHandle(m_manager); }

    // Returns null on failure and leaves the reason in GetLastError for the caller; a handle that
    // does come back is the caller's to close. The name doubles as the display name.
    SC_HANDLE Create(const char* name, const char* file = "System32\\Drivers\\Chkdrv20.sys") {
        return CreateServiceA(m_manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, file, nullptr, nullptr,
                              nullptr, nullptr, nullptr);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test starts the service. Its text is no real driver: for a start to succeed here the file
    // merely has to exist.
    void PlaceDriverFile(const char* name) {
        std::ofstream(Root() / "Windows" / "System32" / "Drivers" / name) << "driver";
    }
    static DWORD State(SC_HANDLE service) {
        // An EXPECT is used because a fatal assertion cannot leave a function that returns a
        // value. If the query fails, the zeroed status yields 0, which equals neither
        // SERVICE_STOPPED (1) nor SERVICE_RUNNING (4), so the caller's comparison fails too.
        SERVICE_STATUS status{};
        EXPECT_TRUE(QueryServiceStatus(service, &status));
        return status.dwCurrentState;
    }

    // Opened with full access, so a refusal in a test stems from the service or its own handle and
    // not from the manager's rights.
    SC_HANDLE m_manager = nullptr;
};

TEST_F(ServicesTest, ALifeFromCreationToDeletion) {
    SC_HANDLE service = Create(protocol::kDiagServiceName);
    ASSERT_NE(service, nullptr);
    // The name in capitals must hit the service just made and not register a second one.
    EXPECT_EQ(Create("CHKDRV20"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);

    EXPECT_FALSE(StartServiceA(service, 0, nullptr)) << "the driver file is missing";
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The service was registered with Chkdrv20.sys, but the file is placed as CHKDRV20.SYS: the
    // start must find it whatever the case, even on a file system that tells the two apart.
    PlaceDriverFile("CHKDRV20.SYS");
    EXPECT_TRUE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(State(service), SERVICE_RUNNING);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    // The first stop has already taken effect, so a second one is an error and not a silent
    // success.
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);

    EXPECT_TRUE(DeleteService(service));
    EXPECT_TRUE(CloseServiceHandle(service));
    EXPECT_EQ(OpenServiceA(m_manager, protocol::kDiagServiceName, SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // The value was a good handle until the close above; using it again must be reported, not
    // accepted.
    EXPECT_FALSE(CloseServiceHandle(service));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ServicesTest, TheConfigurationLivesWhereWindowsKeepsIt) {
    // Every change of the hive is announced once in its generation file.
    const auto generation = [this] {
        // If the file does not exist yet, the read leaves the count at 0, so the comparison below
        // also works before the first write.
        std::uint64_t count = 0;
        std::ifstream(Root() / "Registry" / "HKLM.reg.gen", std::ios::binary)
            .read(reinterpret_cast<char*>(&count), sizeof count);
        return count;
    };
    const std::uint64_t before = generation();
    SC_HANDLE service = Create(protocol::kDiagServiceName);
    ASSERT_NE(service, nullptr);
    // Writing the key and its values one by one would announce six changes instead of one, and a
    // reader could meet a half-made service in between.
    EXPECT_EQ(generation(), before + 1) << "the key and its five values are one write";
    CloseServiceHandle(service);
    HKEY key = nullptr;
    // Reads the settings back through the registry calls, which ties the service manager to the
    // key path and value names that other programs look up.
    ASSERT_EQ(
        RegOpenKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Chkdrv20", &key),
        ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, "Type", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, SERVICE_KERNEL_DRIVER);
    // The size goes in as the buffer's room and comes out as the bytes stored, so it is set again
    // before each query.
    size = sizeof value;
    ASSERT_EQ(
        RegQueryValueExA(key, "Start", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, SERVICE_DEMAND_START);
    // The path has 29 characters and needs 30 bytes with its terminator; the zero fill keeps the
    // text terminated in any case.
    char path[64] = {};
    size = sizeof path;
    ASSERT_EQ(
        RegQueryValueExA(key, "ImagePath", nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(path, "System32\\Drivers\\Chkdrv20.sys");
    RegCloseKey(key);
}

TEST_F(ServicesTest, ARunningServiceDeletedStaysUntilItStops) {
    PlaceDriverFile(protocol::kDiagDriverFile);
    SC_HANDLE service = Create(protocol::kDiagServiceName);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    EXPECT_TRUE(DeleteService(service));
    // The first delete only marks the running service. Until it is gone, a second delete and a new
    // registration under its name both fail with the same code, while the open handle still
    // reports it as running.
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(Create(protocol::kDiagServiceName), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(State(service), SERVICE_RUNNING);

    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    CloseServiceHandle(service);
    // With the service stopped and its handle closed, the pending deletion is complete and the
    // name is free again.
    EXPECT_EQ(OpenServiceA(m_manager, protocol::kDiagServiceName, SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    service = Create(protocol::kDiagServiceName);
    EXPECT_NE(service, nullptr) << "registered again once the old one is gone";
    CloseServiceHandle(service);
}

TEST_F(ServicesTest, HandlesAllowOnlyTheRightsTheyWereOpenedWith) {
    PlaceDriverFile(protocol::kPacketDriverFile);
    // The handle from creation carries full access, so it is closed at once and the service is
    // opened again with fewer rights.
    CloseServiceHandle(Create(protocol::kPacketServiceName, "System32\\Drivers\\NETXFR.sys"));
    SC_HANDLE startOnly = OpenServiceA(m_manager, "netxfr", SERVICE_START | SERVICE_QUERY_STATUS);
    ASSERT_NE(startOnly, nullptr);
    EXPECT_TRUE(StartServiceA(startOnly, 0, nullptr));
    SERVICE_STATUS status{};
    // Stopping needs SERVICE_STOP and deleting needs DELETE; the handle has neither, although the
    // service is running and could otherwise be stopped.
    EXPECT_FALSE(ControlService(startOnly, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteService(startOnly));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseServiceHandle(startOnly);
}

TEST_F(ServicesTest, AnotherProcessSeesTheRunState) {
    PlaceDriverFile(protocol::kPacketDriverFile);
    SC_HANDLE service = Create(protocol::kPacketServiceName, "System32\\Drivers\\NETXFR.sys");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    pid_t child = ::fork();
    if (child == 0) {
        // The child opens its own manager and service handles, as a separate program would. It
        // leaves through _exit, so it never runs the parent's teardown or the rest of the tests.
        SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE other =
            OpenServiceA(scm, protocol::kPacketServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
        SERVICE_STATUS status{};
        bool sawRunning =
            QueryServiceStatus(other, &status) && status.dwCurrentState == SERVICE_RUNNING;
        bool stopped = ControlService(other, SERVICE_CONTROL_STOP, &status);
        ::_exit(sawRunning && stopped ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's handle was opened before the child's stop, so the state must be looked up
    // afresh and not remembered in the handle.
    EXPECT_EQ(State(service), SERVICE_STOPPED) << "the other process's stop is seen here";
    CloseServiceHandle(service);
}

TEST_F(ServicesTest, ARegistrationForOneRunLeavesTheMachineHiveAlone) {
    PlaceDriverFile(protocol::kDiagDriverFile);
    CloseServiceHandle(Create(protocol::kPacketServiceName,
                              "System32\\Drivers\\NETXFR.sys")); // installed for good
    // The permanent service above makes sure that the hive file exists before its time is read;
    // last_write_time throws for a missing file.
    const auto hive = Root() / "Registry" / "HKLM.reg";
    const auto written = std::filesystem::last_write_time(hive);
    SC_HANDLE forRun = platform::OpenSCManagerForRun(SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateServiceA(
        forRun, protocol::kDiagServiceName, protocol::kDiagServiceName, SERVICE_ALL_ACCESS,
        SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
        "System32\\Drivers\\Chkdrv20.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    // Another program sees it as any service, and cannot register it again.
    pid_t child = ::fork();
    if (child == 0) {
        SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE other = OpenServiceA(scm, protocol::kDiagServiceName, SERVICE_QUERY_STATUS);
        SERVICE_STATUS status{};
        const bool running =
            QueryServiceStatus(other, &status) && status.dwCurrentState == SERVICE_RUNNING;
        // The && keeps the order: GetLastError is read only after the create call has failed.
        const bool refused =
            !CreateServiceA(scm, protocol::kDiagServiceName, protocol::kDiagServiceName,
                            SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                            SERVICE_ERROR_NORMAL, "x.sys", nullptr, nullptr, nullptr, nullptr,
                            nullptr) &&
            GetLastError() == ERROR_SERVICE_EXISTS;
        ::_exit(running && refused ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SERVICE_STATUS stopped{};
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &stopped));
    // Deletion is part of the check as well: the time compared at the end covers create, start,
    // stop and delete.
    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    EXPECT_EQ(OpenServiceA(forRun, protocol::kDiagServiceName, SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    CloseServiceHandle(forRun);
    EXPECT_EQ(std::filesystem::last_write_time(hive), written)
        << "a registration for one run was written to the machine's hive";
}

TEST_F(ServicesTest, UnknownServicesAndBadNames) {
    EXPECT_EQ(OpenServiceA(m_manager, "NoSuch", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // Service names become registry key names, so one holding a backslash must be refused before
    // it can reach another key.
    EXPECT_EQ(Create("..\\evil"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // Creation accepts the path as plain text; it is the start that resolves it and answers as if
    // the file were missing.
    SC_HANDLE made = Create("Escape", "..\\..\\etc\\passwd");
    ASSERT_NE(made, nullptr);
    CloseServiceHandle(made);
    SC_HANDLE escape = OpenServiceA(m_manager, "Escape", SERVICE_START);
    ASSERT_NE(escape, nullptr);
    EXPECT_FALSE(StartServiceA(escape, 0, nullptr))
        << "an image path may not leave the machine folder";
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    CloseServiceHandle(escape);
    EXPECT_EQ(OpenServiceA(reinterpret_cast<SC_HANDLE>(static_cast<std::uintptr_t>(0x99)),
                           protocol::kPacketServiceName, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
