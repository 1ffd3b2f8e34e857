// Several processes on one hive: nothing a returned call wrote is lost.
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "support/machine_folder_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace {

// WriteValue reports by its return value because it runs in forked children, where a failed
// expectation would not reach the parent's test result. ValuesOnDisk runs in the parent.
class RegistryProcessesTest : public testsupport::MachineFolderTest {
protected:
    static bool WriteValue(const std::string& name) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        const std::string data = "data of " + name;
        LONG status = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(data.c_str()),
                                     static_cast<DWORD>(data.size() + 1));
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }

    // A missing key gives an empty set, so a lost key shows up as missing names in the caller's
    // check.
    std::set<std::string> ValuesOnDisk() {
        std::set<std::string> names;
        platform::Hive fresh(Root() / "Registry" / "HKLM.reg", "HKEY_LOCAL_MACHINE");
        EXPECT_EQ(fresh.Read([&](const platform::RegKey& root) -> DWORD {
            if (const auto* key = platform::Walk(root, {"SOFTWARE", "Shared"}))
                for (const auto& value : key->Values())
                    names.insert(value.name);
            return ERROR_SUCCESS;
        }),
                  ERROR_SUCCESS);
        return names;
    }
};

TEST_F(RegistryProcessesTest, TwoWritersAtOnceLoseNothing) {
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        // The child leaves through _exit on both paths, so it never runs the rest of the test or
        // the fixture's teardown on the folder it shares with the parent.
        if (writers[w] == 0) {
            for (int i = 0; i < 200; ++i)
                if (!WriteValue("w" + std::to_string(w) + "_" + std::to_string(i)))
                    ::_exit(1);
            ::_exit(0);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        ::waitpid(writer, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The names run from w0_0 to w1_199, all different, so 2 * 200 writes must leave 400. A writer
    // that saved over the other's change would leave fewer.
    EXPECT_EQ(ValuesOnDisk().size(), 400u);
}

TEST_F(RegistryProcessesTest, AWriterKilledMidwayLeavesEveryReturnedValue) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t writer = ::fork();
    if (writer == 0) {
        ::close(done[0]);
        for (int i = 0;; ++i) {
            if (!WriteValue("v" + std::to_string(i)))
                ::_exit(1);
            // The index goes into the pipe only after WriteValue has returned, so each number the
            // parent reads stands for a finished call.
            if (::write(done[1], &i, sizeof i) != sizeof i)
                ::_exit(1);
        }
    }
    ::close(done[1]);
    int last = -1, index = 0;
    while (last < 40 && ::read(done[0], &index, sizeof index) == sizeof index)
        last = index;
    ::kill(writer, SIGKILL);
    // The writer may have reported more values before the signal reached it. With the parent's
    // write end closed, read returns 0 once the writer is gone and the pipe is empty.
    while (::read(done[0], &index, sizeof index) == sizeof index)
        last = index;
    ::waitpid(writer, nullptr, 0);
    ::close(done[0]);

    const auto names = ValuesOnDisk();
    // The check stops at the last reported index, since a value under way at the kill may be there
    // or not.
    for (int i = 0; i <= last; ++i)
        EXPECT_TRUE(names.count("v" + std::to_string(i))) << "value " << i << " had been written";
}

} // namespace
