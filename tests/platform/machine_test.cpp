// The machine folder, the clock, the trace and the version query.
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry/registry.h"
#include "platform/shared_file.h"
#include "platform/trace.h"
#include "platform/version.h"
#include "protocol/driver_protocol.h"
#include "support/machine_folder_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using MachineTest = testsupport::MachineFolderTest;

// A plain TEST, because MachineTest's own fixture would keep a temporary folder alive around the
// check. Here the inner block ends the folder's life, and the real clock must be back right after.
TEST(MachineFolderFixture, GivesTheRealClockBackWhenItGoes) {
    {
        testsupport::TempMachineFolder folder;
        EXPECT_TRUE(platform::IsVirtualClock());
    }
    EXPECT_FALSE(platform::IsVirtualClock());
}

TEST_F(MachineTest, ASetUpCutOffIsMadeAgainOnTheNextUse) {
    const auto root = Root().parent_path() / "cut-off";
    // The set-up runs in a child process, so that _exit can cut it off at any point without ending
    // the test. The installer set there is the child's own copy and does not reach the parent.
    pid_t child = ::fork();
    if (child == 0) {
        // A program killed while it installs the lab of a new machine folder.
        platform::SetMachineFolderInstaller(
            [](const std::filesystem::path& at, const std::string&, std::string&) {
                // The stream is closed at the end of this statement, so the file is on disk before
                // _exit, which flushes no C++ buffers.
                std::ofstream(at / "Registry" / "HKLM.reg") << "REGEDIT4\n";
                ::_exit(9);
                return true;
            });
        std::string error;
        platform::InitMachineFolder(root, "default", error);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 9 proves that the child stopped inside the installer; 0 would mean that the set-up had run
    // to its end.
    ASSERT_EQ(WEXITSTATUS(status), 9);
    EXPECT_FALSE(platform::IsMachineFolder(root)) << "no marker until the set-up is whole";

    // This installer writes a different file from the first, so the checks can tell a fresh set-up
    // from the remains of the old one.
    platform::SetMachineFolderInstaller(
        [](const std::filesystem::path& at, const std::string&, std::string&) {
            std::ofstream(at / "Windows" / "INF" / "installed.inf") << "; whole\n";
            return true;
        });
    std::string error;
    EXPECT_EQ(platform::InitMachineFolder(root, "default", error), ERROR_SUCCESS) << error;
    // The installer is shared by the whole process, so it is taken out again before another test
    // runs.
    platform::SetMachineFolderInstaller(nullptr);
    EXPECT_TRUE(platform::IsMachineFolder(root));
    EXPECT_TRUE(std::filesystem::exists(root / "Windows" / "INF" / "installed.inf"));
    EXPECT_FALSE(std::filesystem::exists(root / "Registry" / "HKLM.reg"))
        << "the half-made folder was emptied first";
}

TEST_F(MachineTest, InitRefusesAFolderThatHoldsSomethingElse) {
    std::string error;
    const auto other = Root().parent_path() / "other";
    std::filesystem::create_directories(other);
    std::ofstream(other / "notes.txt") << "mine";
    EXPECT_EQ(platform::InitMachineFolder(other, "default", error), ERROR_DIR_NOT_EMPTY);
    // The one entry is notes.txt: the refusal must come before any folder or marker is created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), {}), 1)
        << "nothing left behind";
    EXPECT_NE(error.find("not empty"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(other / "notes.txt"));

    const auto fresh = Root().parent_path() / "fresh";
    EXPECT_EQ(platform::InitMachineFolder(fresh, "default", error), ERROR_SUCCESS) << error;
    EXPECT_TRUE(platform::IsMachineFolder(fresh));
    // A finished machine folder is not empty either, but it gets an error of its own, so a caller
    // can tell it from a stranger's folder.
    EXPECT_EQ(platform::InitMachineFolder(fresh, "default", error), ERROR_ALREADY_EXISTS)
        << "a machine folder exists there";
}

TEST_F(MachineTest, SystemPathsResolveWithoutCaseAndNeverLeaveTheFolder) {
    ASSERT_TRUE(platform::EnsureMachineFolder());
    std::ofstream(Root() / "Windows" / "System32" / "Drivers" / protocol::kPacketDriverFile) << "x";
    // The expected path has the case the file has on disk, while the queries below spell it
    // differently.
    const auto expected = Root() / "Windows" / "System32" / "Drivers" / protocol::kPacketDriverFile;
    // A relative path counts from the Windows folder; the next two forms, \SystemRoot and
    // C:\Windows, must lead to the same file.
    EXPECT_EQ(platform::ResolveSystemPath("System32\\Drivers\\netxfr.SYS"), expected);
    EXPECT_EQ(platform::ResolveSystemPath("\\SystemRoot\\system32\\drivers\\NETXFR.sys"), expected);
    EXPECT_EQ(platform::ResolveSystemPath("C:\\Windows\\System32\\Drivers\\NETXFR.sys"), expected);
    // A path that climbs out, or names a drive other than C:, gives an empty path and not one
    // trimmed to fit.
    EXPECT_TRUE(platform::ResolveSystemPath("..\\..\\etc\\passwd").empty());
    EXPECT_TRUE(platform::ResolveSystemPath("D:\\elsewhere.sys").empty());
}

TEST_F(MachineTest, TheVirtualClockMovesOnlyWhenSomebodySleeps) {
    const auto start = platform::NowMs();
    Sleep(16000);
    // The virtual clock moves by exactly the time slept, so the test can ask for equality and does
    // not spend sixteen seconds.
    EXPECT_EQ(platform::NowMs() - start, 16000u);
    // The tick count has 32 bits, so the start is cut to the same width and the unsigned
    // difference survives a wrap: from 4294966296 to 15000 is still 16000.
    EXPECT_EQ(GetTickCount() - static_cast<DWORD>(start), 16000u);
}

TEST_F(MachineTest, TraceLinesCanBeCaptured) {
    std::string seen;
    // The capture holds a reference to seen, so it has to be removed before seen goes out of
    // scope.
    platform::SetTraceCapture([&](const std::string& line) { seen += line; });
    OutputDebugStringA("+NwayCompleted+\n");
    platform::SetTraceCapture({});
    OutputDebugStringA("not captured\n");
    EXPECT_EQ(seen, "+NwayCompleted+\n");
}

TEST_F(MachineTest, TheVersionIsWindows10UnlessTheMachineSaysOtherwise) {
    OSVERSIONINFOA info{};
    // The caller must fill in dwOSVersionInfoSize first; it is zero here, so the call fails and
    // says the buffer is too small.
    EXPECT_FALSE(GetVersionExA(&info)) << "the record's size is not set";
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Values in the machine's registry override the defaults, and the second query has to see them
    // although the first has already answered 10.
    const DWORD four = 4, windows = VER_PLATFORM_WIN32_WINDOWS;
    RegSetValueExA(key, "CurrentMajorVersionNumber", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&four), 4);
    RegSetValueExA(key, "PlatformId", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&windows), 4);
    RegCloseKey(key);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
}

} // namespace

namespace {

// Uses lstat, so a link is judged itself and not its target. Only the permission bits are
// returned, and a path that cannot be read gives 0, which matches none of the expected modes.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(MachineTest, TheFolderAndItsFilesAreTheAccountsAloneWhateverTheUmask) {
    // Mask 022 still lets others read and 000 takes nothing away, so the tight modes must come
    // from the program itself.
    for (mode_t mask : {mode_t(022), mode_t(000)}) {
        const mode_t before = ::umask(mask);
        // The mask is printed in decimal, so 022 gives the folder "umask18" and each round has a
        // new one.
        const auto root = Root().parent_path() / ("umask" + std::to_string(mask));
        std::string error;
        ASSERT_EQ(platform::InitMachineFolder(root, "default", error), ERROR_SUCCESS) << error;
        platform::SetMachineFolder(root);
        // A key made in each hive brings its file into being, along with the lock and generation
        // files checked below.
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(hive, "SOFTWARE\\Made", 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        ::umask(before);
        platform::SetMachineFolder(Root());
        // The empty name stands for the machine folder itself.
        for (const char* folder : {"", "Registry", "Run", "Windows"})
            EXPECT_EQ(ModeOf(root / folder), 0700u) << folder << " under umask " << mask;
        for (const char* file : {"Registry/HKLM.reg", "Registry/HKCU.reg", "Registry/HKLM.reg.lock",
                                 "Registry/HKLM.reg.gen", ".probix-machine"})
            EXPECT_EQ(ModeOf(root / file), 0600u) << file << " under umask " << mask;
    }
}

TEST_F(MachineTest, ARewriteKeepsTheModeItsOwnerGaveTheFile) {
    ASSERT_TRUE(platform::EnsureMachineFolder());
    const auto hive = Root() / "Registry" / "HKCU.reg";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\A", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The owner may now only read the file, yet the next write must succeed and leave 0400, not
    // the 0600 of a new hive.
    std::filesystem::permissions(hive, std::filesystem::perms(0400));
    const BYTE data[] = "x";
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ModeOf(hive), 0400u);
}

TEST_F(MachineTest, APlantedLinkIsNeverFollowed) {
    ASSERT_TRUE(platform::EnsureMachineFolder());
    const auto victim = Root().parent_path() / "victim.txt";
    std::ofstream(victim) << "precious";
    const auto registry = Root() / "Registry";
    for (const char* planted : {"HKLM.reg.tmp", "HKLM.reg.lock", "HKLM.reg.gen"}) {
        // create_symlink fails where the name exists, so a file already there is taken away first;
        // removing an absent one is no error.
        std::filesystem::remove(registry / planted);
        std::filesystem::create_symlink(victim, registry / planted);
    }
    HKEY key = nullptr;
    // The result is left open: the call may refuse or succeed, as long as the file behind the
    // links stays as it was.
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Planted", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    if (key)
        RegCloseKey(key);
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "precious");
}

TEST_F(MachineTest, AFolderOrPartOfAnotherAccountOrALinkIsRefusedWithTheReason) {
    const auto base = Root().parent_path();
    // make plants the folder, says is the part of the reason that must be reported, and needsRoot
    // marks a case that only root can set up.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
        bool needsRoot;
    };
    const Case cases[] = {
        {"the folder is a link",
         [&](const std::filesystem::path& root) {
             std::filesystem::create_directories(base / "elsewhere");
             std::filesystem::create_directory_symlink(base / "elsewhere", root);
         },
         "is a symbolic link", false},
        {"its registry is a link",
         [&](const std::filesystem::path& root) {
             std::filesystem::create_directories(root);
             std::filesystem::create_directories(base / "hives");
             std::filesystem::create_directory_symlink(base / "hives", root / "Registry");
         },
         "Registry is a symbolic link", false},
        {"another account made the folder",
         [&](const std::filesystem::path& root) {
             std::filesystem::create_directories(root);
             // Giving a folder to another user takes root's rights, so the loop skips this case
             // for any other account.
             ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
         },
         "belongs to another account (uid 65534)", true},
    };
    int number = 0;
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const auto root = base / ("planted" + std::to_string(++number));
        c.make(root);
        platform::SetMachineFolder(root);
        std::string error;
        EXPECT_FALSE(platform::EnsureMachineFolder(&error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // Setting up a new machine there must be refused just as using the folder is, and neither
        // may leave a marker behind.
        EXPECT_EQ(platform::InitMachineFolder(root, "default", error), ERROR_ACCESS_DENIED)
            << c.name;
        EXPECT_FALSE(platform::IsMachineFolder(root)) << c.name;
    }
    // The current machine folder is global, so it is pointed back at the fixture's own.
    platform::SetMachineFolder(Root());
}

TEST(ErrorTextTest, ACauseWithItsOwnNumberIsSaidOnce) {
    // The text already begins with "error 5:", so the 3 is not put in front of it.
    EXPECT_EQ(platform::NumberedErrorText(3, "error 5: /x belongs to another account"),
              "error 5: /x belongs to another account");
    EXPECT_EQ(platform::NumberedErrorText(3, "no such folder"), "error 3: no such folder");
    // The word "error" alone is not enough: no number follows it, so the prefix is added.
    EXPECT_EQ(platform::NumberedErrorText(3, "error in the hive"), "error 3: error in the hive");
}

TEST_F(MachineTest, WithoutAHomeThereIsNoSharedFallback) {
    // env removes the three variables for the child only, so the test's own environment stays as
    // it is.
    const auto listed = testsupport::RunCommand(
        std::string("env -u PROBIX_PREFIX -u HOME -u XDG_STATE_HOME ") + PROBIX_PATH + " list");
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.err.find("no machine folder: set PROBIX_PREFIX to one, or HOME or "
                              "XDG_STATE_HOME"),
              std::string::npos)
        << listed.err;
}

} // namespace

// A whole file or pipe is read in one piece however it compares with the reads' sizes, and
// anything past the limit is refused.
TEST(ReadWholeFileTest, ReadsEverythingUpToTheLimit) {
    // whole tells whether the read must succeed under the limit; npos stands for no limit.
    struct Case {
        size_t size;
        size_t limit;
        bool whole;
    };
    // The limit is inclusive: 100 bytes pass a limit of 100 and 101 do not, and an empty input
    // passes even a limit of 0.
    const Case cases[] = {
        {0, std::string::npos, true},
        {1, std::string::npos, true},
        {4096, std::string::npos, true},
        {200000, std::string::npos, true},
        {100, 100, true},
        {101, 100, false},
        {200000, 150000, false},
        {0, 0, true},
    };
    for (const Case& c : cases) {
        std::string written(c.size, '\0');
        // The letters repeat every 26 bytes, so a lost block shows: dropping 4096 bytes shifts the
        // rest by 14 letters.
        for (size_t i = 0; i < written.size(); ++i)
            written[i] = static_cast<char>('a' + i % 26);
        for (const bool pipe : {false, true}) {
            int fds[2] = {-1, -1};
            FILE* file = nullptr;
            if (pipe) {
                ASSERT_EQ(::pipe(fds), 0);
                // A child does the writing, because 200000 bytes can exceed what a pipe holds, and
                // one process would block before it came to read. The parent closes its own write
                // end, or the reader would never see the end of the data.
                const pid_t writer = ::fork();
                if (writer == 0) {
                    ::close(fds[0]);
                    // A write to a pipe may take only part of the data, so the loop goes on from
                    // where the last one stopped.
                    for (size_t at = 0; at < written.size();)
                        at += static_cast<size_t>(
                            ::write(fds[1], written.data() + at, written.size() - at));
                    ::_exit(0);
                }
                ::close(fds[1]);
            } else {
                file = std::tmpfile();
                std::fwrite(written.data(), 1, written.size(), file);
                // The reader uses the descriptor and not the stream, so the buffered bytes are
                // flushed first and the shared position is set back to the start.
                std::fflush(file);
                std::rewind(file);
                fds[0] = ::fileno(file);
            }
            // Old content must be replaced, not added to; with an empty input the string has to
            // end up empty.
            std::string text = "left over";
            EXPECT_EQ(platform::ReadWholeFile(fds[0], text, c.limit), c.whole)
                << c.size << " bytes, pipe " << pipe;
            // After a refusal the string's content is not checked, so callers should not count on
            // it.
            if (c.whole) {
                EXPECT_EQ(text, written) << c.size << " bytes, pipe " << pipe;
            }
            if (pipe) {
                ::close(fds[0]);
                ::wait(nullptr);
            } else {
                // Closing the stream closes its descriptor as well, so fds[0] needs no close of
                // its own here.
                std::fclose(file);
            }
        }
    }
}
