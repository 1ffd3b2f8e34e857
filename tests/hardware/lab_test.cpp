// The default lab as installed, and the lab file shared with prefixctl while a program runs.
#include "hardware/selection/hardware_selection.h"
#include "hardware/sim/indexed_lab.h"
#include "hardware/sim/lab_file.h"
#include "platform/clock.h"
#include "platform/registry/registry.h"
#include "platform/setup/inf_file.h"
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "support/lab_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Checks a simulated lab from several sides. Some tests read the installed INF and registry
// through the Windows API calls. Others hold a hardware source in this process while prefixctl,
// run as a child process, or a direct edit changes the lab file, so that file is the state the two
// sides share. The later tests need no installation: they build an index from lists made by hand,
// or pass text straight to the parser. The tests that compare before and after must query the
// source before they change the file.
class LabTest : public testsupport::LabTest {
protected:
    // The command goes through a shell. The prefix is quoted here, but the arguments are passed as
    // written, so a caller must quote whatever the shell would interpret.
    testsupport::CommandResult Prefixctl(const std::string& arguments) {
        return testsupport::RunCommand(std::string(PREFIXCTL_PATH) + " --prefix '" +
                                       Root().string() + "' " + arguments);
    }
    // The doubled backslashes are C++ escapes; the id itself has single ones. It also holds an
    // ampersand, so it needs quotes on a command line. Its capitals matter to the test that looks
    // it up in lower case.
    const std::string kFirstId = "PCI\\VEN_1D9A&DEV_4420&SUBSYS_00011D9A&REV_10\\4&2B8F3A1&0&0010";
};

TEST_F(LabTest, TheDefaultInfListsBothFileListSections) {
    HINF inf = SetupOpenInfFileA("vnl4420.inf", nullptr, INF_STYLE_WIN4, nullptr);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    INFCONTEXT copy{};
    // The lookup has two levels: the values of this CopyFiles line are names of further sections,
    // and those sections list the files.
    ASSERT_TRUE(SetupFindFirstLineA(inf, "VNL4420.ndi.NT", "CopyFiles", &copy));
    std::vector<std::string> files;
    char section[255];
    // Field 0 of an INF line is its key, so the values start at 1. The call returns false past the
    // last field, which ends the loop without a count.
    for (DWORD n = 1; SetupGetStringFieldA(&copy, n, section, sizeof section, nullptr); ++n) {
        INFCONTEXT line{};
        // A null key matches whatever line comes first, so the walk takes the section in order. A
        // section that is missing or empty makes the first call false and adds no file. The next
        // line is written over the context it was found from.
        for (bool more = SetupFindFirstLineA(inf, section, nullptr, &line); more;
             more = SetupFindNextLine(&line, &line)) {
            char file[255];
            if (SetupGetStringFieldA(&line, 1, file, sizeof file, nullptr))
                files.push_back(file);
        }
    }
    SetupCloseInfFile(inf);
    // Sorting makes the order of sections and lines irrelevant, but the expected list must then be
    // in byte order too: capitals come before small letters, so vnl4420.sys stands last. A file
    // listed twice would still show, because sorting drops nothing.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{protocol::kDiagDriverFile, "HaltDrv.exe",
                                               protocol::kPacketDriverFile, "NetAddr.dll",
                                               "Probix4420.exe", "vnl4420.sys"}));
}

TEST_F(LabTest, TheDefaultInstallationHoldsWhatTheProgramNeeds) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", &key), ERROR_SUCCESS);
    // Zeroed so that the later string comparison finds an end even if the query fails and writes
    // nothing.
    char text[255] = {};
    // Goes in as the room in the buffer and comes back as the bytes stored, so it must be set
    // before the call.
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "ShowTrayIcon", nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                               &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "1");
    RegCloseKey(key);
    const std::string classKey =
        "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-08002be10318}\\";
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, (classKey + "0000\\Ndi\\params").c_str(), &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The second adapter's key has no such parameters. The open fails, so there is no handle to
    // close after it, unlike the opens around it.
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, (classKey + "0001\\Ndi\\params").c_str(), &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\NetXfr", &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// One source stays open across all the prefixctl runs. There is no wait between a command and the
// next question, so the source must see the change on the first call after the command has ended.
TEST_F(LabTest, ARunningProgramSeesPrefixctlPullTheCable) {
    auto source = Source();
    bool connected = false;
    ASSERT_TRUE(source->MediaConnected(kFirstId, connected));
    EXPECT_TRUE(connected);
    auto pulled = Prefixctl(std::string("lab set ") + testsupport::kFirstMac +
                            " cable=unplugged fault=register");
    ASSERT_EQ(pulled.exitCode, 0) << pulled.err;
    ASSERT_TRUE(source->MediaConnected(kFirstId, connected));
    EXPECT_FALSE(connected);
    auto shown = Prefixctl("lab show");
    EXPECT_NE(shown.out.find("cable unplugged, link down"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("faults register"), std::string::npos);
    // This time the device is named by its instance id instead of its MAC address, in quotes
    // because of the ampersand and the backslashes. It also undoes both earlier changes, the cable
    // and the fault.
    ASSERT_EQ(
        Prefixctl(std::string("lab set '") + kFirstId + "' cable=plugged fault=none").exitCode, 0);
    ASSERT_TRUE(source->MediaConnected(kFirstId, connected));
    EXPECT_TRUE(connected);

    // An unknown fault name is refused with 87, the Windows code for an invalid parameter.
    // Searching backwards from position 0 can match at the start alone, so the result 0 means the
    // message begins with this text.
    auto wrong = Prefixctl("lab set 00:1D:9A:44:20:01 fault=smoke");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err.rfind("error 87: no fault is called smoke", 0), 0u) << wrong.err;
    // The address is well formed but belongs to no device, which gives 2, the Windows code for
    // something not found.
    EXPECT_EQ(Prefixctl("lab set 00:00:00:00:00:00 cable=plugged").err.rfind("error 2: ", 0), 0u);
}

TEST_F(LabTest, TheDeviceSetIsSharedUntilTheLabChangesAndFindsNamesInAnyCase) {
    auto source = Source();
    // Kept for the whole test: it is compared with later answers, and its size is still read after
    // the lab has changed, so an old set must stay usable while someone holds it.
    const hardware::NetworkDeviceList devices = source->NetworkDevices();
    EXPECT_EQ(source->NetworkDevices(), devices) << "asked again, the same set, not a copy";
    std::string lower = kFirstId;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    ASSERT_NE(devices->Find(lower), nullptr);
    // The lookup ignores case, but the device found still carries its id in the original spelling.
    EXPECT_EQ(devices->Find(lower)->instanceId, kFirstId);
    ASSERT_NE(devices->FindByNetCfg("{6d2a1c40-4420-4e10-9a01-1d9a44200002}"), nullptr);
    EXPECT_EQ(devices->FindByNetCfg("{6d2a1c40-4420-4e10-9a01-1d9a44200002}")->driverKey, "0001");
    EXPECT_EQ(devices->Find("PCI\\VEN_0000"), nullptr);

    ASSERT_EQ(Prefixctl("lab set 00:1D:9A:44:20:01 cable=unplugged").exitCode, 0);
    const hardware::NetworkDeviceList after = source->NetworkDevices();
    EXPECT_NE(after, devices) << "a changed lab makes a new set";
    // Pulling a cable changes a device's state, not the number of devices, so the new set is as
    // large as the old one.
    EXPECT_EQ(after->size(), devices->size());
}

TEST_F(LabTest, ALabFileThatDoesNotParseIsNamedAndLeftAsItIs) {
    auto source = Source();
    // Besides fixing the starting count, this makes the source read the good lab once. Without
    // that there would be no earlier lab to fall back on when the file is damaged.
    ASSERT_EQ(source->NetworkDevices()->size(), 5u);
    const auto file = hardware::sim::LabFile::DefaultPath();
    std::string text = ReadText(file);
    // A bare word in front of the first key is not JSON. The key must be present in the file: if
    // the search failed, insert would throw for a position outside the text.
    text.insert(text.find("\"network_devices\""), "oops ");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the wait begins.
    std::ofstream(file) << text;
    Sleep(200); // an edit made by hand is noticed within 100 ms

    const std::string problem = source->Problem();
    EXPECT_EQ(problem.rfind(file.string() + ":", 0), 0u) << problem;
    EXPECT_EQ(source->NetworkDevices()->size(), 5u) << "the last lab that parsed stays in use";
    auto shown = Prefixctl("lab show");
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.err.find(file.string() + ":"), std::string::npos) << shown.err;
    // The command must refuse to change a file it cannot parse. The comparison after it shows that
    // the damaged text was not replaced, so a hand edit with a typing error is not lost.
    EXPECT_EQ(Prefixctl("lab set 00:1D:9A:44:20:01 cable=unplugged").exitCode, 1);
    EXPECT_EQ(ReadText(file), text);
}

TEST_F(LabTest, ALabFileThatCannotBeReadIsNamedNotTakenForNoDevices) {
    const auto file = hardware::sim::LabFile::DefaultPath();
    const auto loop = file.parent_path() / "loop.json";
    // Each case puts something unreadable at the lab file's path and gives the reason expected
    // after the path and a colon.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    // The two links point at each other, so opening either one never reaches a file and the system
    // reports its link limit. The folder can be found, but it is not something to read a lab from.
    const Case cases[] = {
        {"a link loop",
         [&] {
             std::filesystem::create_symlink(loop, file);
             std::filesystem::create_symlink(file, loop);
         },
         "Too many levels of symbolic links"},
        {"a folder", [&] { std::filesystem::create_directory(file); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        // The installed lab file is there on the first pass, and a link cannot be created over an
        // existing name. Removing a link takes away the link itself, not what it points to.
        std::filesystem::remove(file);
        std::filesystem::remove(loop);
        c.make();
        // A new source for each case, created after the bad path is in place, so it has no earlier
        // good lab to answer from.
        auto source = hardware::ChooseSource();
        const std::string problem = source->Problem();
        EXPECT_EQ(problem, file.string() + ": " + c.says) << c.name;
        std::filesystem::remove(file);
        std::filesystem::remove(loop);
    }
}

} // namespace

namespace {

// Texts that are JSON but no lab, or whose numbers no type holds: each refused with the file's
// name, none ending the program.
// What the lab's index finds is what a walk of its lists in the file's order finds: the first of
// parts that share a slot, a port range or an instance id, and a port only inside a range.
TEST(IndexedLab, FindsTheFirstPartAWalkWouldFind) {
    using hardware::sim::LabNetworkDevice;
    using hardware::sim::LabPciFunction;
    using hardware::sim::PciSlot;
    hardware::sim::Lab lab;
    // Bit 0 of a base address register marks I/O space, so 0x1001 means ports from 0x1000. Each
    // range here spans 0x100 ports, which makes function 0 answer for 0x1000 to 0x10FF and
    // function 1 for 0x1080 to 0x117F.
    auto function = [](PciSlot slot, std::uint32_t bar0) {
        LabPciFunction f;
        f.slot = slot;
        f.bar0 = bar0;
        return f;
    };
    // I/O base 0 (function 3) and a memory BAR (function 5) decode no I/O range.
    lab.pci = {function({1, 2}, 0x1001), function({1, 3}, 0x1081),     function({1, 2}, 0x3001),
               function({0, 4}, 0x0001), function({0, 5}, 0xFFFFFF01), function({0, 6}, 0)};
    // An empty slot stands for a device tied to no PCI function. It must still be found by its
    // instance id.
    auto device = [](const char* id, std::optional<PciSlot> slot) {
        LabNetworkDevice d;
        d.info.instanceId = id;
        d.pci = slot;
        return d;
    };
    lab.devices = {device("A", PciSlot{1, 2}), device("B", PciSlot{1, 2}),
                   device("A", std::nullopt), device("C", std::nullopt)};
    const hardware::sim::IndexedLab indexed(lab);
    // Functions 0 and 2 share this slot and the first one wins. The results are compared by
    // address, so they must point into the index's own lists, not to copies.
    EXPECT_EQ(indexed.FunctionAt({1, 2}), &indexed.pci[0]);
    EXPECT_EQ(indexed.FunctionAt({1, 3}), &indexed.pci[1]);
    // The same two numbers as a used slot, but swapped; an index that mixed up the fields would
    // find function 0 here.
    EXPECT_EQ(indexed.FunctionAt({2, 1}), nullptr);
    EXPECT_EQ(indexed.DeviceOn({1, 2}), &indexed.devices[0]);
    // There is a function in this slot, but no device names it.
    EXPECT_EQ(indexed.DeviceOn({1, 3}), nullptr);
    EXPECT_EQ(indexed.Device("A"), &indexed.devices[0]);
    EXPECT_EQ(indexed.Device("C"), &indexed.devices[3]);
    EXPECT_EQ(indexed.Device("a"), nullptr); // instance ids of a lab compare as written
    // Ports 0x1080 and 0x10FF lie in the ranges of both function 0 and function 1, and the earlier
    // function gets them. 0x1100 is past the end of function 0 and goes to function 1, and 0x1180
    // is past both. The rows around 0x3000 check the edges of a range that stands alone.
    const struct {
        // The highest range ends at 0xFFFFFFFF. Its base plus 0x100 does not fit in 32 bits and
        // wraps to 0, so a comparison with that sum would lose the whole range.
        std::uint32_t port;
        int function; // its place in the list, or -1 for none
    } ports[] = {{0x0FFF, -1}, {0x1000, 0}, {0x107F, 0},     {0x1080, 0},     {0x10FF, 0},
                 {0x1100, 1},  {0x117F, 1}, {0x1180, -1},    {0x0000, -1},    {0x00FF, -1},
                 {0x2FFF, -1}, {0x3000, 2}, {0xFFFFFF00, 4}, {0xFFFFFFFF, 4}, {0x30FF, 2}};
    for (const auto& row : ports) {
        const LabPciFunction* found = indexed.FunctionForPort(row.port);
        EXPECT_EQ(found,
                  row.function < 0 ? nullptr : &indexed.pci[static_cast<size_t>(row.function)])
            << std::hex << "port 0x" << row.port;
    }
}

TEST(LabText, WhatIsNotALabIsRefusedWithTheFileName) {
    // The large exponents go beyond the range of a double, which ends near 1.8e308. The others are
    // valid JSON of the wrong shape: a number in place of the device list, a number in place of a
    // MAC text, and a list where the outer object belongs.
    const char* const texts[] = {
        "77777777777.88e0000000000000000000000000000000000000000409988888888888888888",
        "{\"network_devices\": [], \"pci\": [{\"bus\": 1e999999}]}",
        "{\"network_devices\": 7, \"pci\": []}",
        "{\"network_devices\": [{\"mac\": 5}], \"pci\": []}",
        "[]",
    };
    for (const char* text : texts) {
        // Made new for each text, so a message left by one refusal cannot satisfy the check of the
        // next.
        hardware::sim::Lab lab;
        std::string error;
        EXPECT_FALSE(hardware::sim::ParseLabText(text, "lab.json", lab, error)) << text;
        EXPECT_EQ(error.rfind("lab.json:", 0), 0u) << text << ": " << error;
    }
}

TEST(LabText, NestingDeeperThanALabIsRefusedBeforeItIsRead) {
    // Three levels are already open before the run of brackets, which starts at column 33 with
    // level 4. Level 33, the first one over the limit, is therefore at column 33 + 29 = 62, the
    // position the message must give.
    const std::string deep = "{\"network_devices\": [{\"faults\": " + std::string(70000, '[') +
                             std::string(70000, ']') + "}], \"pci\": []}";
    hardware::sim::Lab lab;
    std::string error;
    EXPECT_FALSE(hardware::sim::ParseLabText(deep, "lab.json", lab, error));
    EXPECT_EQ(error, "lab.json:1:62: nested deeper than 32 levels");
    // The hundred brackets sit inside a string that also holds an escaped quote. A depth count
    // must skip strings and must not take the escaped quote for the end of one.
    const std::string quoted =
        "{\"network_devices\": [], \"pci\": [], \"note\": \"" + std::string(100, '[') + "\\\"\"}";
    // The first parse left its nesting message here. If it stayed, the search below could find
    // that old text.
    error.clear();
    // The result is ignored on purpose, since the check concerns the reason for a refusal and not
    // whether this text is accepted.
    hardware::sim::ParseLabText(quoted, "lab.json", lab, error);
    EXPECT_EQ(error.find("nested"), std::string::npos) << "brackets in a text are no nesting";
}

} // namespace
