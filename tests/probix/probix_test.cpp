// probix as a separate program on a machine folder.
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "support/lab_fixture.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace {

// Starts the real programs as separate processes on the fixture's folder, then looks from the test
// process at what they left behind: the output, the exit code and the state of the two driver
// services.
class ProgramsTest : public testsupport::LabTest {
protected:
    testsupport::CommandResult Run(const std::string& program, const std::string& arguments = "") {
        return RunOnFolder(program, arguments);
    }
};

TEST_F(ProgramsTest, ProbixListsTheInventoryAndUnloadsTheDrivers) {
    auto listed = Run(PROBIX_PATH, "list --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    auto list = nlohmann::json::parse(listed.out);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["mac"], "00:1D:9A:44:20:01");
    EXPECT_EQ(list[0]["io_base"], 0xE800);
    // The text list prints the same value as 0x09. The third adapter, of another make, has 1 and
    // an I/O base of 0.
    EXPECT_EQ(list[0]["flags"], 9);
    EXPECT_EQ(list[0]["current"], true);
    EXPECT_EQ(list[1]["io_base"], 0xD800);
    EXPECT_EQ(list[1]["current"], false);
    EXPECT_EQ(list[2]["flags"], 1);
    EXPECT_EQ(list[2]["io_base"], 0);
    EXPECT_EQ(list[2]["description"], "Intel(R) 82574L Gigabit Network Connection");

    // The two drivers are left in different ways. The diagnostic service is no longer registered,
    // hence 1060, while the packet service is merely checked for not running.
    auto query = testsupport::RunCommand(std::string(PREFIXCTL_PATH) + " --prefix '" +
                                         Root().string() + "' sc query Chkdrv20");
    EXPECT_EQ(query.err.rfind("error 1060: ", 0), 0u) << query.err;
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName));

    auto text = Run(PROBIX_PATH, "list");
    EXPECT_NE(text.out.find("* 0  00:1D:9A:44:20:01  io 0xE800  flags 0x09  VNL4420"),
              std::string::npos)
        << text.out;
}

// Without the packet service's registration, probix has nothing to load and must say so with the
// service error number.
TEST_F(ProgramsTest, ProbixSaysWhyItCannotStart) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, protocol::kPacketServiceName, DELETE_ACCESS);
    DeleteService(service);
    // On Windows a service marked for deletion goes once its last handle is closed, so both
    // handles are closed before probix is started.
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    auto failed = Run(PROBIX_PATH, "list");
    EXPECT_EQ(failed.exitCode, 1);
    // The whole of standard error is compared, so one failure must give one message and nothing
    // after it.
    EXPECT_EQ(failed.err,
              "error 1060: Fail to load VNL4420 protocol driver. Please uninstall and then install "
              "this program again.\n");
}

TEST_F(ProgramsTest, ProbixNamesALabFileThatDoesNotParse) {
    const auto lab = Root() / "lab.json";
    std::string text = ReadText(lab);
    // A bare word before a member name is not valid JSON. The name must occur in the file: if find
    // missed it, insert would throw.
    text.insert(text.find("\"network_devices\""), "oops ");
    std::ofstream(lab) << text;
    auto failed = Run(PROBIX_PATH, "list");
    EXPECT_EQ(failed.exitCode, 1);
    // The message starts with the path, so a person can tell which file to mend; the file itself
    // must stay as it was.
    EXPECT_EQ(failed.err.rfind(lab.string() + ":", 0), 0u) << failed.err;
    EXPECT_EQ(ReadText(lab), text);
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName)) << "nothing was started";
}

} // namespace

namespace {

// Adds a way to change the simulated hardware between runs, so that one test can see the same
// adapter healthy, unplugged and broken.
class ProbixCommandsTest : public ProgramsTest {
protected:
    // prefixctl runs as its own process and records the change in the machine folder, where the
    // next probix finds it. The change lasts until another call sets it back.
    testsupport::CommandResult Lab(const std::string& arguments) {
        return testsupport::RunCommand(std::string(PREFIXCTL_PATH) + " --prefix '" +
                                       Root().string() + "' lab set " + testsupport::kFirstMac +
                                       " " + arguments);
    }
};

TEST_F(ProbixCommandsTest, DiagOnTheDefaultLab) {
    auto clean = Run(PROBIX_PATH, "diag 0 --json");
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    auto report = nlohmann::json::parse(clean.out);
    EXPECT_EQ(report["verdict"], "No hardware errors occur.");
    // Without --repeat there is one cycle, so each of the four tests has passed exactly once.
    for (const char* test : {"register", "eeprom", "loopback", "link"})
        EXPECT_EQ(report["counts"][test]["pass"], 1) << test;

    ASSERT_EQ(Lab("cable=unplugged").exitCode, 0);
    auto unplugged = Run(PROBIX_PATH, "diag 0");
    EXPECT_EQ(unplugged.exitCode, 0) << "a link failure is no hardware error";
    EXPECT_NE(
        unplugged.out.find("The cable may not be plugged properly.\nNo hardware errors occur.\n"),
        std::string::npos)
        << unplugged.out;

    // The cable goes back in together with the fault; otherwise the link test below would fail too
    // and blur the result.
    ASSERT_EQ(Lab("cable=plugged fault=register").exitCode, 0);
    auto broken = Run(PROBIX_PATH, "diag 0 --tests register,link --repeat 2 --json");
    EXPECT_EQ(broken.exitCode, 2);
    report = nlohmann::json::parse(broken.out);
    EXPECT_EQ(report["cycles"], 2);
    // Two cycles with a broken register test give two failures. The eeprom test was not asked for,
    // yet its entry is there with zero passes, so a script can read the counts without checking
    // for keys.
    EXPECT_EQ(report["counts"]["register"]["fail"], 2);
    EXPECT_EQ(report["counts"]["eeprom"]["pass"], 0);
    // With more than one failure the verdict is in the plural; a single one has a wording of its
    // own.
    EXPECT_EQ(report["verdict"], "Hardware errors occur, try again please.");

    auto other = Run(PROBIX_PATH, "diag 2");
    EXPECT_EQ(other.exitCode, 1) << "another vendor's adapter has no tests";
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName));
}

TEST_F(ProbixCommandsTest, ParamsAndSet) {
    auto registry = nlohmann::json::parse(Run(PROBIX_PATH, "params 0 --json").out);
    ASSERT_EQ(registry.size(), 7u) << "the first controller's Ndi\\params";
    EXPECT_EQ(registry[0]["name"], "DuplexMode");
    EXPECT_EQ(registry[0]["kind"], "enum");
    EXPECT_EQ(registry[0]["value"], "1");
    EXPECT_EQ(registry[0]["choices"][5]["text"], "1000Mbps/Full Duplex");
    EXPECT_EQ(registry[2]["name"], "NetworkAddress");
    // A property the driver describes but that has no value in the registry is listed with present
    // false and a null value, so it cannot be mistaken for one set to empty text.
    EXPECT_EQ(registry[2]["present"], false);
    EXPECT_TRUE(registry[2]["value"].is_null());
    // The second controller lists eleven properties to the first one's seven, so positions must
    // not be carried over from one adapter to the other.
    auto builtIn = nlohmann::json::parse(Run(PROBIX_PATH, "params 1 --json").out);
    ASSERT_EQ(builtIn.size(), 11u);
    EXPECT_EQ(builtIn[6]["name"], "NumTxDesc");
    EXPECT_EQ(builtIn[6]["min"], 64);

    // The first assignment is valid and the second is above the limit of 512. All of them have to
    // be checked before the first is written, or Jumboframe would already have changed when the
    // command fails.
    auto refused = Run(PROBIX_PATH, "set 1 Jumboframe=Enable NumTxDesc=1024");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "NumTxDesc: \"1024\" is refused; it takes range 64..512\n");
    auto unchanged = nlohmann::json::parse(Run(PROBIX_PATH, "params 1 --json").out);
    EXPECT_EQ(unchanged[4]["value"], "0") << "nothing was written";

    // Choices can be given by their text and are stored as their value: Enable becomes 6 and
    // 100Mbps/Full Duplex becomes 5. The inner quotes keep the blank within one argument.
    auto set = Run(PROBIX_PATH, "set 1 Jumboframe=Enable 'DuplexMode=100Mbps/Full Duplex'");
    EXPECT_EQ(set.exitCode, 0) << set.err;
    auto changed = nlohmann::json::parse(Run(PROBIX_PATH, "params 1 --json").out);
    EXPECT_EQ(changed[4]["value"], "6");
    EXPECT_EQ(changed[0]["value"], "5");
}

// SIGTERM and SIGHUP take the path of Ctrl+C and of closing: the run stops, the device is
// restarted and the drivers are unloaded.
TEST_F(ProbixCommandsTest, TerminationSignalsEndAsClosingDoes) {
    const std::string prefix = "PROBIX_PREFIX='" + Root().string() + "' ";
    // A shell condition that holds once the diagnostic driver is running; the loop below polls it.
    const std::string running = std::string(PREFIXCTL_PATH) + " --prefix '" + Root().string() +
                                "' sc query Chkdrv20 2>/dev/null | grep -q RUNNING";
    struct Case {
        const char* signal;
        std::string program;
    };
    // Both kinds of program are covered, the command line and the window. The offscreen platform
    // lets the Qt program run without a display.
    const Case cases[] = {
        {"TERM", prefix + "PROBIX_TIME_SCALE=50 " + PROBIX_PATH + " diag 0 --until-stopped"},
        {"HUP", prefix + "PROBIX_TIME_SCALE=50 " + PROBIX_PATH + " show 0 --watch 1"},
        {"TERM", prefix + "QT_QPA_PLATFORM=offscreen " + PROBIX4420_PATH},
        {"HUP", prefix + "QT_QPA_PLATFORM=offscreen " + PROBIX4420_PATH},
        {"INT", prefix + "QT_QPA_PLATFORM=offscreen " + PROBIX4420_PATH},
    };
    for (const Case& c : cases) {
        // The loop waits up to 200 times 0.05 seconds for the driver, so the signal reaches a
        // program that has something to unload. wait then hands on the program's exit code. Death
        // by the signal itself would give 128 plus its number, 143 for TERM, so exit 0 shows that
        // it was handled. A shell without job control starts background commands with SIGINT
        // ignored, so the INT row needs a handler of the program's own.
        const auto ended = testsupport::RunCommand(
            c.program + " >/dev/null 2>&1 & pid=$!; for i in $(seq 200); do " + running +
            " && break; sleep 0.05; done; kill -" + c.signal +
            " $pid; wait $pid; echo \"exit $?\"");
        EXPECT_EQ(ended.out, "exit 0\n") << c.program;
        EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName)) << c.program;
        EXPECT_FALSE(platform::IsServiceRunning(protocol::kDiagServiceName)) << c.program;
    }
}

// A program killed outright unloads nothing, but the drivers it owned are reported stopped
// by whoever asks, and the next start loads them as usual.
TEST_F(ProbixCommandsTest, DriversOfAKilledOwnerAreStopped) {
    const std::string prefix = "PROBIX_PREFIX='" + Root().string() + "' ";
    // There is no grep here, because the last query in the script has to print its answer for the
    // check.
    const std::string query = std::string(PREFIXCTL_PATH) + " --prefix '" + Root().string() +
                              "' sc query Chkdrv20 2>/dev/null";
    const std::string programs[] = {
        prefix + "PROBIX_TIME_SCALE=50 " + PROBIX_PATH + " diag 0 --until-stopped",
        prefix + "QT_QPA_PLATFORM=offscreen " + PROBIX4420_PATH,
    };
    for (const std::string& program : programs) {
        // SIGKILL cannot be caught, so no cleanup runs. wait collects the dead process first,
        // which makes sure that the owner is gone when the final query asks. The polling queries
        // feed grep -q and print nothing, so the captured text is the final answer.
        const auto killed = testsupport::RunCommand(
            program + " >/dev/null 2>&1 & pid=$!; for i in $(seq 200); do " + query +
            " | grep -q RUNNING && break; sleep 0.05; done; kill -KILL $pid; wait $pid; " + query);
        // The service is still registered, which is the trace of the kill: after an orderly end
        // the query gives error 1060 instead.
        EXPECT_NE(killed.out.find("STOPPED"), std::string::npos) << program << "\n" << killed.out;
        EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName)) << program;
        EXPECT_FALSE(platform::IsServiceRunning(protocol::kDiagServiceName)) << program;
        EXPECT_EQ(Run(PROBIX_PATH, "list").exitCode, 0) << "a later start is not refused";
    }
}

// What a second program does while a first one uses the drivers: each pair works but two test
// runs on one adapter, and the drivers stay loaded until the last program ends.
TEST_F(ProbixCommandsTest, ProgramsShareTheDrivers) {
    const std::string prefix = "PROBIX_PREFIX='" + Root().string() + "' PROBIX_TIME_SCALE=50 ";
    const std::string probix = prefix + PROBIX_PATH + " ";
    const std::string window = prefix + "QT_QPA_PLATFORM=offscreen " + PROBIX4420_PATH;
    const std::string running = std::string(PREFIXCTL_PATH) + " --prefix '" + Root().string() +
                                "' sc query Chkdrv20 2>/dev/null | grep -q RUNNING";
    // first is a whole command to run in the background, second just the arguments of a probix
    // started beside it; exitCode and says belong to the second.
    struct Pair {
        std::string first;
        std::string second;
        int exitCode;
        const char* says;
    };
    const std::string diagnosing = probix + "diag 0 --until-stopped";
    const std::string watching = probix + "show 0 --watch 1";
    // The one refused row tests adapter 0 while it is already being tested. The row after it tests
    // adapter 1 under the same conditions and succeeds, so the claim is on an adapter and not on
    // the driver. Watching an adapter makes no such claim.
    const Pair pairs[] = {
        {diagnosing, "list", 0, "VNL4420"},
        {diagnosing, "show 0 --json", 0, "\"speed_mbps\": 1000"},
        {diagnosing, "params 0", 0, "DuplexMode"},
        {diagnosing, "set 1 NumRxDesc=128", 0, ""},
        {diagnosing, "export --prometheus -", 0, "probix_adapter_info{"},
        {diagnosing, "complete probix show ''", 0, "00:1D:9A:44:20:02"},
        {diagnosing, "diag 0 --tests register", 1,
         "adapter 0 is being tested by probix diag (process "},
        {diagnosing, "diag 1 --tests register", 0, "No hardware errors occur."},
        {watching, "diag 0 --tests register", 0, "No hardware errors occur."},
        {window, "list", 0, "VNL4410"},
        {window, "set 1 NumRxDesc=256", 0, ""},
        {window, "diag 1 --tests register", 0, "No hardware errors occur."},
    };
    // The second program starts once the first has the driver running. Its exit code is printed,
    // then the driver is queried again before the first is interrupted, which shows whether the
    // second took the driver away when it ended.
    for (const Pair& pair : pairs) {
        // One shell list in braces, so that everything it prints is captured.
        const auto both = testsupport::RunCommand(
            "{ " + pair.first + " >/dev/null 2>&1 & pid=$!; for i in $(seq 200); do " + running +
            " && break; sleep 0.05; done; " + probix + pair.second + "; echo \"second $?\"; " +
            running +
            " && echo 'first still loaded'; kill -INT $pid; wait $pid; echo \"first $?\"; }");
        const std::string trace = pair.first + " | " + pair.second + "\n" + both.out + both.err;
        // The three lines must follow one another directly: the second's exit code, the driver
        // still loaded, and the first ending with 0 after the interrupt.
        EXPECT_NE(both.out.find("second " + std::to_string(pair.exitCode) +
                                "\nfirst still loaded\nfirst 0\n"),
                  std::string::npos)
            << trace;
        // A refusal goes to standard error and a result to standard output, so both are searched.
        EXPECT_NE((both.out + both.err).find(pair.says), std::string::npos) << trace;
        EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName))
            << "the last program unloads them: " << trace;
        EXPECT_FALSE(platform::IsServiceRunning(protocol::kDiagServiceName)) << trace;
    }
}

// A diagnostic driver left registered with another file and running with no program behind it
// (a crash, prefixctl sc start) is stopped and registered anew with its own file; while a
// program of the same folder uses the drivers, a second one joins its registration. Either way
// the registry shows the key of the running driver.
TEST_F(ProbixCommandsTest, AStaleDiagnosticRegistrationIsRegisteredAnew) {
    const std::string prefixctl =
        std::string(PREFIXCTL_PATH) + " --prefix '" + Root().string() + "' ";
    const std::string probix =
        "PROBIX_PREFIX='" + Root().string() + "' PROBIX_TIME_SCALE=50 " + PROBIX_PATH + " ";
    // Errors are sent to standard output as well, so a missing key shows up in the captured text.
    const std::string imagePath = prefixctl +
                                  "reg query 'HKLM\\SYSTEM\\CurrentControlSet\\Services\\"
                                  "Chkdrv20' ImagePath 2>&1";
    const std::string running = prefixctl + "sc query Chkdrv20 2>/dev/null | grep -q RUNNING";
    // Sets up the stale state: the diagnostic service is registered with the packet driver's file
    // and started, and prefixctl has ended by the time probix comes along.
    ASSERT_EQ(testsupport::RunCommand(prefixctl +
                                      "sc create Chkdrv20 'System32\\Drivers\\NETXFR.sys' && " +
                                      prefixctl + "sc start Chkdrv20")
                  .exitCode,
              0);
    // The wait is for the packet service. The diagnostic one is already running from the setup, so
    // polling it would end the loop before probix had done anything.
    const std::string firstRunning =
        "for i in $(seq 200); do " + prefixctl +
        "sc query NetXfr 2>/dev/null | grep -q RUNNING && break; sleep 0.05; done; ";
    // Prints the registered file twice, once with the first program running and once after a
    // second has come and gone, each time after checking that the driver runs. The interrupt at
    // the end lets the first program unload.
    const auto during = testsupport::RunCommand(
        "{ " + probix + "show 0 --watch 1 >/dev/null 2>&1 & pid=$!; " + firstRunning + running +
        " && echo running; " + imagePath + "; " + probix + "list >/dev/null; " + running +
        " && echo 'still running'; " + imagePath + "; kill -INT $pid; wait $pid; }");
    EXPECT_NE(during.out.find("running\nHKLM"), std::string::npos) << during.out;
    const std::string ownFile = std::string("System32\\Drivers\\") + protocol::kDiagDriverFile;
    const size_t first = during.out.find(ownFile);
    EXPECT_NE(first, std::string::npos) << during.out;
    EXPECT_NE(during.out.find("still running\n"), std::string::npos) << during.out;
    // Searching from one past the first hit demands a second one, which is the file printed after
    // the second program ended.
    EXPECT_NE(during.out.find(ownFile, first + 1), std::string::npos)
        << "the second program joined the registration: " << during.out;
    // The old file must be in neither printout, so the first program replaced the registration and
    // the second did not bring it back.
    EXPECT_EQ(during.out.find("NETXFR"), std::string::npos) << during.out;
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kDiagServiceName));
}

TEST_F(ProbixCommandsTest, SetWritesOnlyWhatItIsGiven) {
    const std::string reg =
        std::string(PREFIXCTL_PATH) + " --prefix '" + Root().string() + "' reg ";
    // The second controller's driver key.
    const std::string key = "'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e972-e325-11ce-bfc1-08002be10318}\\0001' ";
    // The value is removed first so that a set that writes out every property would be caught
    // bringing it back.
    ASSERT_EQ(testsupport::RunCommand(reg + "delete " + key + "RegVlanid").exitCode, 0);
    // 300 lies within 64..512 and stands for a change made by another program; a set that rewrote
    // its own idea of all properties would overwrite it.
    ASSERT_EQ(testsupport::RunCommand(reg + "add " + key + "NumTxDesc 300").exitCode, 0);
    ASSERT_EQ(Run(PROBIX_PATH, "set 1 Jumboframe=Enable").exitCode, 0);
    auto after = nlohmann::json::parse(Run(PROBIX_PATH, "params 1 --json").out);
    // In the second controller's list position 4 is Jumboframe and position 6 is NumTxDesc.
    EXPECT_EQ(after[4]["value"], "6");
    EXPECT_EQ(after[6]["value"], "300") << "another program's value stays";
    EXPECT_EQ(testsupport::RunCommand(reg + "query " + key + "RegVlanid").exitCode, 1)
        << "a property not named is not made";

    // An adapter of another make is refused even though the property name is one the family knows.
    auto other = Run(PROBIX_PATH, "set 2 Jumboframe=Enable");
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.err.find("is not a VNL4420/4410 controller"), std::string::npos) << other.err;
}

} // namespace

namespace {

TEST_F(ProbixCommandsTest, ShowPrintsThePagesOfAnAdapter) {
    auto shown = Run(PROBIX_PATH, "show 0 --json");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    auto report = nlohmann::json::parse(shown.out);
    EXPECT_EQ(report["general"]["mac"], "00:1D:9A:44:20:01");
    EXPECT_EQ(report["general"]["counters"].size(), 4u);
    EXPECT_EQ(report["driver"]["version"], "5.712.512.2008");
    // The identity is text in hexadecimal digits, not a number.
    EXPECT_EQ(report["details"][0]["value"], "1D9A");

    auto other = nlohmann::json::parse(Run(PROBIX_PATH, "show 2 --json").out);
    // Details is present but null, so a script finds the same key for each adapter and can tell
    // that there is nothing to show.
    EXPECT_TRUE(other["details"].is_null()) << "no PCI identity for another vendor's adapter";
    EXPECT_EQ(other["driver"]["version"], "9.13.41.0");

    auto text = Run(PROBIX_PATH, "show 0");
    // The blanks are part of the check: values line up in one column after the labels.
    EXPECT_NE(text.out.find("  Link Status:        Connected\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  Binary File:        Chkdrv20.sys\n"), std::string::npos);

    // An unknown adapter and a refused interval both have to end in failure, and the check after
    // them shows that the packet driver is not left running.
    EXPECT_EQ(Run(PROBIX_PATH, "show 7").exitCode, 1);
    EXPECT_NE(Run(PROBIX_PATH, "show 0 --watch 0").exitCode, 0);
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName));
}

} // namespace
