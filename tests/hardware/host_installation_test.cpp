// The driver facts of this host's interfaces: what the system knows, nothing invented.
#include "hardware/linux/inventory/driver_facts.h"
#include "support/machine_folder_fixture.h"

namespace {

// Checks that facts about devices are either known or left out: an unknown PCI id yields no name,
// and a machine folder set up for the host contains none of a list of made-up driver values. The
// second test works through the prefix tool, first init and then a registry export.
TEST(PciModelNames, TheDatabaseNamesKnownDevicesAndNothingElse) {
    struct Case {
        unsigned vendor, device;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {0x1af4, 0x1041, "Virtio 1.0 network device"},
        {0x8086, 0x10d3, "82574L Gigabit Network Connection"},
        {0xffff, 0xffff, std::nullopt},
        {0x1d9a, 0x4420, std::nullopt}, // the supported family is in no public database
    };
    hardware::linuxhost::DriverFactReader reader;
    for (const Case& c : cases)
        EXPECT_EQ(reader.PciModelName(c.vendor, c.device), c.name)
            << std::hex << c.vendor << ":" << c.device;
}

using HostInstallationTest = testsupport::MachineFolderTest;

TEST_F(HostInstallationTest, TheHostsDriverKeysHoldNoInventedFacts) {
    const auto init = testsupport::RunCommand(std::string(PREFIXCTL_PATH) + " --prefix '" +
                                              Root().string() + "' init --lab host");
    ASSERT_EQ(init.exitCode, 0) << init.err;
    const auto exported = testsupport::RunCommand(std::string(PREFIXCTL_PATH) + " --prefix '" +
                                                  Root().string() + "' reg export");
    // Searched for in the whole export, whichever key they might be under. The quoted entries
    // match only a complete quoted name or value, not a part of a longer one.
    for (const char* invented :
         {"9.13.41.0", "net1yx64.inf", "6-21-2006", "\"DriverDate\"", "\"Microsoft\""})
        EXPECT_EQ(exported.out.find(invented), std::string::npos) << invented;
}

} // namespace
