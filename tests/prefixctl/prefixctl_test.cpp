// prefixctl as a person or a script uses it: exit codes, "error N: text", what it prints.
#include "support/machine_folder_fixture.h"

#include "platform/messages/window_messages.h"
#include "protocol/driver_protocol.h"

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace {

class PrefixctlTest : public testsupport::MachineFolderTest {
protected:
    // The command line goes through a shell. The folder is quoted here, but the arguments are
    // pasted in as they are, so callers quote backslashes and blanks themselves and may use
    // constructs such as $(printf ...).
    testsupport::CommandResult Run(const std::string& arguments) {
        return testsupport::RunCommand(std::string(PREFIXCTL_PATH) + " --prefix '" +
                                       Root().string() + "' " + arguments);
    }
};

TEST_F(PrefixctlTest, RegistryRoundTrip) {
    ASSERT_EQ(Run("init").exitCode, 0);
    EXPECT_EQ(Run("init").exitCode, 1) << "a machine folder exists there already";
    EXPECT_EQ(Run("reg add 'HKLM\\SOFTWARE\\Scratch' ShowTrayIcon 0").exitCode, 0);
    // 0x20 is read as hexadecimal 32 and comes back below as dword:00000020, padded to eight
    // digits.
    EXPECT_EQ(Run("reg add 'HKLM\\SOFTWARE\\Scratch' Count 0x20 --dword").exitCode, 0);
    // Key and value are asked for in lower case and still found, while the output shows the
    // spelling used when the value was added.
    auto query = Run("reg query 'HKLM\\software\\scratch' showtrayicon");
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_NE(query.out.find("ShowTrayIcon    REG_SZ    0"), std::string::npos) << query.out;
    auto exported = Run("reg export 'HKLM\\SOFTWARE\\Scratch'");
    EXPECT_EQ(exported.out,
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Scratch]\n\"ShowTrayIcon\"=\"0\"\n"
              "\"Count\"=dword:00000020\n\n");
    EXPECT_EQ(Run("reg delete 'HKLM\\SOFTWARE\\Scratch' Count").exitCode, 0);
    auto missing = Run("reg query 'HKLM\\SOFTWARE\\Scratch' Count");
    EXPECT_EQ(missing.exitCode, 1);
    // rfind with position 0 matches at the start alone, so this asks whether the error text begins
    // with the number.
    EXPECT_EQ(missing.err.rfind("error 2: ", 0), 0u) << missing.err;
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(Run("reg delete 'HKLM\\SOFTWARE\\Scratch'").exitCode, 0);
    EXPECT_EQ(Run("reg query 'HKLM\\SOFTWARE\\Scratch'").exitCode, 1);
    EXPECT_EQ(Run("reg add 'HKXX\\A' v d").err.rfind("error 87: ", 0), 0u);
    EXPECT_EQ(Run("reg add 'HKLM\\A' v notanumber --dword").exitCode, 1);
    // The shell's printf turns \n into a real line break inside the value name. Hives are text
    // files read line by line, so such a name has to be refused before it is written; the last add
    // shows that the hive still parses.
    const auto newline = Run("reg add 'HKLM\\SOFTWARE\\X' \"$(printf 'a\\nb')\" x");
    EXPECT_EQ(newline.exitCode, 1);
    EXPECT_EQ(newline.err.rfind("error 87: ", 0), 0u) << newline.err;
    EXPECT_EQ(Run("reg add 'HKLM\\SOFTWARE\\Scratch' Later y").exitCode, 0)
        << "the registry still works";
}

TEST_F(PrefixctlTest, ABrokenHiveIsNamedAndLeftByteForByte) {
    ASSERT_EQ(Run("reg add 'HKLM\\SOFTWARE\\Probix4420' AppDir x").exitCode, 0);
    const auto hive = Root() / "Registry" / "HKLM.reg";
    // xyz is no hexadecimal number, so the line cannot be parsed. The temporary stream closes at
    // the end of the statement, which puts the bytes on disk before they are read back.
    std::ofstream(hive, std::ios::app) << "\"orphan\"=dword:xyz\n";
    const std::string before = ReadText(hive);
    auto result = Run("reg query 'HKLM\\SOFTWARE\\Probix4420'");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("error 1009: " + hive.string() + ":"), std::string::npos)
        << result.err;
    // A write must fail as well: saving what could be parsed would drop the orphan line, and the
    // comparison below would show it.
    EXPECT_EQ(Run("reg add 'HKLM\\SOFTWARE\\Probix4420' AppDir y").exitCode, 1);
    EXPECT_EQ(ReadText(hive), before);
}

TEST_F(PrefixctlTest, ServiceWalkWithItsErrorNumbers) {
    ASSERT_EQ(Run("init").exitCode, 0);
    // Starting a service needs its file to exist, whatever it holds; Ghost has none and fails with
    // error 2.
    std::ofstream(Root() / "Windows" / "System32" / "Drivers" / protocol::kDiagDriverFile) << "x";
    const std::string file = "'System32\\Drivers\\Chkdrv20.sys'";
    struct Step {
        std::string arguments;
        int exitCode;
        std::string says;
    };
    // The order matters, as each step is a process of its own and finds the state the earlier ones
    // left in the folder. Deleting the running service just marks it, so creating it again gives
    // 1072; the stop completes the removal, and the next query gives 1060.
    const Step walk[] = {
        {"sc query Chkdrv20", 1, "error 1060: "},
        {"sc create Chkdrv20 " + file, 0, ""},
        {"sc create chkdrv20 " + file, 1, "error 1073: "},
        {"sc stop Chkdrv20", 1, "error 1062: "},
        {"sc start Chkdrv20", 0, ""},
        {"sc query CHKDRV20", 0, "STATE: RUNNING"},
        {"sc start Chkdrv20", 1, "error 1056: "},
        {"sc delete Chkdrv20", 0, ""},
        {"sc create Chkdrv20 " + file, 1, "error 1072: "},
        {"sc stop Chkdrv20", 0, ""},
        {"sc query Chkdrv20", 1, "error 1060: "},
        {"sc start NoSuch", 1, "error 1060: "},
        {"sc create Ghost 'System32\\Drivers\\ghost.sys'", 0, ""},
        {"sc start Ghost", 1, "error 2: "},
        {"sc query Ghost", 0, "STATE: STOPPED"},
    };
    for (const auto& step : walk) {
        auto result = Run(step.arguments);
        EXPECT_EQ(result.exitCode, step.exitCode) << step.arguments << "\n" << result.err;
        EXPECT_NE((result.out + result.err).find(step.says), std::string::npos)
            << step.arguments << ": " << result.err;
    }
}

TEST_F(PrefixctlTest, PostReachesTheWindowWithThatTitle) {
    // The callback uses these three by reference. They are declared before the window, so they
    // outlive it.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::int64_t> got;
    auto window = platform::WindowEndpoint::Create(
        "Some Window", [&](UINT message, WPARAM wParam, LPARAM lParam) {
            std::lock_guard lock(mutex);
            got = {message, static_cast<std::int64_t>(wParam), lParam};
            arrived.notify_all();
        });
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(Run("post 'Some Window' 0x401 7 0x9ABC").exitCode, 0);
    std::unique_lock lock(mutex);
    // The predicate covers a message that came before the wait began, as well as a wake-up without
    // one.
    arrived.wait(lock, [&] { return !got.empty(); });
    EXPECT_EQ(got, (std::vector<std::int64_t>{0x401, 7, 0x9ABC}));
}

TEST_F(PrefixctlTest, PostWithoutAWindowFails) {
    auto result = Run("post 'No Such Window' 0x401 0 0x5678");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("error 1400: ", 0), 0u) << result.err;
    EXPECT_EQ(Run("post T 0x401 zero 1").exitCode, 1);
}

} // namespace
