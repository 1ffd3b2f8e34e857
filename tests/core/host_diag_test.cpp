// A host adapter's tests against drivers as the kernel's requests show them: e1000e, tg3 and
// mlx5 answer with their own test names and result layouts, a driver refuses, a PHY reports a
// cable test. The engine runs on the calling thread with a table of the driver's answers.
#include "core/diag_strings.h"
#include "core/host_diag_run.h"
#include "hardware/linux/changes/change_files.h"
#include "hardware/linux/diagnostics/cable_test.h"
#include "hardware/linux/diagnostics/driver_statistics.h"
#include "hardware/linux/diagnostics/test_request.h"
#include "hardware/linux/kernel/route_message.h"
#include "support/machine_folder_fixture.h"
#include "support/route_dump.h"

#include <gtest/gtest.h>

#include <linux/ethtool.h>
#include <linux/ethtool_netlink.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace {

namespace lh = hardware::linuxhost;

// Drives the host diagnostic engine from a driver's offer to the final summary, with the kernel
// replaced by a table. A DriverTable holds the names a driver reports; TableDriver turns them into
// ethtool and route answers and logs what is done to the interface; RecordingState keeps what the
// engine counts. The fixture's Plan reads the offer and its Run hands plan, state and actions to
// the engine, all on one TableDriver, so a test sets that driver's fields before Run and reads its
// logs afterwards. The last two tests check the cable notice and the helper's parsing without
// running the engine.
struct DriverTable {
    const char* driver;
    std::vector<std::string> tests;
    std::vector<std::string> statistics = {"rx_packets", "rx_crc_errors", "tx_timeout_count"};
};

// Tests pick a result by its position in these lists: 1 is the EEPROM test here and 2 the register
// test in kTg3. Reordering the names would silently make another test fail.
const DriverTable kE1000e{"e1000e",
                          {"Register test  (offline)", "Eeprom test    (offline)",
                           "Interrupt test (offline)", "Loopback test  (offline)",
                           "Link test   (on/offline)"}};
const DriverTable kTg3{"tg3",
                       {"nvram test (online)", "link test (online)", "register test (offline)",
                        "memory test (offline)", "mac loopback test (offline)",
                        "phy loopback test (offline)", "ext loopback test (offline)",
                        "interrupt test (offline)"}};
const DriverTable kMlx5{"mlx5_core", {"Link Test", "Speed Test", "Health Test", "Loopback Test"}};
// With no names the driver reports a test count of 0, which leaves the link row to the kernel's
// own carrier.
const DriverTable kVirtio{"virtio_net", {}};

// Answers as the driver would: its names, its results (0 a pass) for the tests it runs in the
// mode asked, its statistics growing by grow during a test run, an offline run taking the
// interface down as the driver's close does (and not bringing it back when downAfter).
class TableDriver : public lh::KernelRequests {
public:
    // The parameter hides the member and is already moved from in the body, hence this->table.
    // Results start as passes and every counter at 100, so growth is visible against a value other
    // than zero.
    explicit TableDriver(DriverTable table) : table(std::move(table)) {
        results.assign(this->table.tests.size(), 0);
        counters.assign(this->table.statistics.size(), 100);
        grow.assign(this->table.statistics.size(), 0);
    }

    DriverTable table;
    // Runs parallel to table.tests; any value but 0 is a failure.
    std::vector<std::uint64_t> results;
    // Both run parallel to table.statistics. A test that replaces grow must give one entry per
    // statistic, since the self-test indexes it by the size of counters.
    std::vector<std::uint64_t> counters, grow;
    // An errno returned for every self-test request; 0 lets the run go ahead.
    int testError = 0;
    bool carrier = true, up = true, downAfter = false;
    // One log shared by the driver's close and the engine's repairs, so a test can check their
    // order.
    std::vector<std::string> changes;
    // One entry for each run that was not refused, true when offline was asked.
    std::vector<bool> runsOffline;
    std::vector<std::uint8_t> cableNotice;
    int cableError = 0;
    bool phy = true, device = true;

    int Ethtool(const std::string&, std::span<std::uint8_t> data) override {
        // Each ethtool request structure begins with its 32-bit command, so the command can be
        // read before the structure is known.
        std::uint32_t command = 0;
        std::memcpy(&command, data.data(), sizeof command);
        switch (command) {
        case ETHTOOL_GDRVINFO: {
            auto* info = As<ethtool_drvinfo>(data);
            std::strncpy(info->driver, table.driver, sizeof info->driver - 1);
            // The only place the number of tests is given: ETHTOOL_GSSET_INFO below refuses the
            // test set, so a reader has to take it from here.
            info->testinfo_len = static_cast<std::uint32_t>(table.tests.size());
            info->n_stats = static_cast<std::uint32_t>(table.statistics.size());
            return 0;
        }
        case ETHTOOL_GSSET_INFO: {
            auto* sets = As<ethtool_sset_info>(data);
            // Just the statistics bit alone is answered; a mask that asks for several sets at once
            // is refused too. The count goes straight behind the header, where the structure's
            // data array begins.
            if (sets->sset_mask != (1ULL << ETH_SS_STATS))
                return EOPNOTSUPP;
            const auto count = static_cast<std::uint32_t>(table.statistics.size());
            std::memcpy(data.data() + sizeof(ethtool_sset_info), &count, sizeof count);
            return 0;
        }
        case ETHTOOL_GSTRINGS: {
            const auto* strings = As<ethtool_gstrings>(data);
            const auto& names = strings->string_set == ETH_SS_TEST ? table.tests : table.statistics;
            // An unknown set has picked the statistics names by now, but returns here before they
            // are copied.
            if (strings->string_set != ETH_SS_TEST && strings->string_set != ETH_SS_STATS)
                return EOPNOTSUPP;
            // Names sit in fixed slots of ETH_GSTRING_LEN bytes. strncpy fills a short name up
            // with zeros, while a name as long as the slot would have no terminator.
            for (size_t i = 0; i < names.size(); ++i)
                std::strncpy(reinterpret_cast<char*>(data.data() + sizeof(ethtool_gstrings) +
                                                     i * ETH_GSTRING_LEN),
                             names[i].c_str(), ETH_GSTRING_LEN);
            return 0;
        }
        case ETHTOOL_TEST: {
            auto* test = As<ethtool_test>(data);
            // A refusal comes before anything is logged or changed: the interface stays as it was,
            // no counter grows and runsOffline gets no entry.
            if (testError)
                return testError;
            const bool offline = test->flags & ETH_TEST_FL_OFFLINE;
            runsOffline.push_back(offline);
            if (offline) {
                changes.push_back("driver closed");
                // The close and the reopening are one step here: the interface ends up again
                // unless downAfter is set, whatever it was before.
                up = !downAfter;
            }
            bool failed = false;
            for (size_t i = 0; i < results.size(); ++i) {
                // In an online run a test that needs offline gives 0, the same as a pass. With
                // kTg3 and results[2] = 1, an online run reports 0 and no failure, so the engine
                // must itself know which results to ignore.
                const bool runs = offline || !lh::NeedsOffline(table.tests[i]);
                const std::uint64_t result = runs ? results[i] : 0;
                std::memcpy(data.data() + sizeof(ethtool_test) + i * 8, &result, 8);
                failed = failed || result != 0;
            }
            // The answer overwrites the request's flags, so the offline bit is gone from here on;
            // it was read into a local first.
            test->flags = failed ? ETH_TEST_FL_FAILED : 0;
            // Growth happens inside the run, so statistics read before and after it differ by
            // exactly grow: with 12, a counter goes from 100 to 112.
            for (size_t i = 0; i < counters.size(); ++i)
                counters[i] += grow[i];
            return 0;
        }
        case ETHTOOL_GSTATS: {
            auto* stats = As<ethtool_stats>(data);
            stats->n_stats = static_cast<std::uint32_t>(counters.size());
            std::memcpy(data.data() + sizeof(ethtool_stats), counters.data(), counters.size() * 8);
            return 0;
        }
        case ETHTOOL_GLINKSETTINGS: {
            auto* settings = As<ethtool_link_settings>(data);
            // The first half of the kernel's handshake: asked with 0 mask words, it answers with
            // the number it wants, negated. The caller then repeats the request with 1 word and
            // gets the settings. Speed and duplex are given even without a carrier.
            if (settings->link_mode_masks_nwords == 0) {
                settings->link_mode_masks_nwords = -1;
                return 0;
            }
            settings->speed = 1000;
            settings->duplex = DUPLEX_FULL;
            settings->autoneg = AUTONEG_ENABLE;
            return 0;
        }
        default:
            return EOPNOTSUPP;
        }
    }

    // Stands in for route netlink. Dumps and restores are told apart by message type first; what
    // is left must be a link message, either a query or a flag change. Errors are positive errno
    // values, as in Ethtool.
    int Route(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply,
              std::string&) override {
        nlmsghdr header{};
        std::memcpy(&header, request.data(), sizeof header);
        // The dump gives the engine an address and a route to save, without which there would be
        // nothing to give back after an offline run.
        if (header.nlmsg_type == RTM_GETADDR || header.nlmsg_type == RTM_GETROUTE)
            return testsupport::DumpAddressAndRoute(header.nlmsg_type, kIndex, reply);
        // Only the fact and the order of a restore are logged; the address or route inside the
        // message is not compared.
        if (header.nlmsg_type == RTM_NEWADDR || header.nlmsg_type == RTM_NEWROUTE) {
            changes.push_back(header.nlmsg_type == RTM_NEWADDR ? "address given back"
                                                               : "route given back");
            return 0;
        }
        lh::LinkHeaderFields fields;
        if (!lh::ReadLinkHeader(request, fields))
            return EINVAL;
        if (fields.type == RTM_GETLINK) {
            // The kernel answers RTM_GETLINK with an RTM_NEWLINK message. Its index is the one
            // used in the address and route dump, so all three describe the same interface.
            lh::RouteMessage answer(RTM_NEWLINK, "pbxa");
            answer.SetIndex(kIndex);
            answer.SetUp(up);
            answer.AddU32(IFLA_MTU, 1500);
            const std::uint8_t address[6] = {0x02, 0, 0, 0, 0, 1};
            answer.Add(IFLA_ADDRESS, address);
            const std::uint8_t onCarrier = carrier ? 1 : 0;
            answer.Add(IFLA_CARRIER, {&onCarrier, 1});
            reply.assign(answer.Bytes().begin(), answer.Bytes().end());
            return 0;
        }
        // The change mask says which flags the sender means, so IFF_UP in flags counts only when
        // it is in the mask as well. Other changes are accepted without a log entry.
        if (fields.change & IFF_UP) {
            up = fields.flags & IFF_UP;
            changes.push_back(up ? "up" : "down");
        }
        return 0;
    }

    // The notice is filled in even when an error is returned, so a caller has to look at the error
    // first.
    int CableTest(const std::string&, std::vector<std::uint8_t>& notice) override {
        notice = cableNotice;
        return cableError;
    }
    // Every entry other than phydev gets the answer in device.
    bool InterfaceHas(const std::string&, const std::string& entry) override {
        return entry == "phydev" ? phy : device;
    }

    // Made from the process id, so test processes running at the same time use different indexes:
    // process 1234 gets 201234.
    static inline const int kIndex = 200000 + static_cast<int>(::getpid());

private:
    // Views the caller's buffer in place, so an answer written through it reaches the caller. The
    // buffer must hold at least a whole T.
    template <class T> static T* As(std::span<std::uint8_t> data) {
        return reinterpret_cast<T*>(data.data());
    }
};

class RecordingState : public CDiagRunState {
public:
    void ShowProgress(const std::string& text) override { progress.push_back(text); }
    void EndBusy() override { ended = true; }
    // A later count for the same test replaces the earlier one. A test never counted has no entry,
    // which is why the tests ask count() for absence: operator[] would add a 0, 0 pair.
    void Counted(core::DiagTest test, int pass, int fail) override { counts[test] = {pass, fail}; }
    void RunEnding() override {}
    void OtherCounted(size_t index, const core::OtherTestCount& count) override {
        others[index] = count;
    }
    void Progressed(int done, int chosen) override { steps.emplace_back(done, chosen); }

    std::vector<std::string> progress;
    std::map<core::DiagTest, std::pair<int, int>> counts;
    std::map<size_t, core::OtherTestCount> others;
    std::vector<std::pair<int, int>> steps;
    bool ended = false;

protected:
    // Nothing to show; the tests read the text through Summary().
    void ShowSummary(const std::string&) override {}
};

class HostDiagTest : public testsupport::MachineFolderTest {
protected:
    // The change folder is moved below the test's own root before a run can write its journal
    // there. The setting outlives the test object, so TearDown puts the usual path back.
    void SetUp() override {
        core::AddDiagStrings();
        lh::SetInterfaceChangeFolderForTests(Root() / "run");
    }
    void TearDown() override { lh::SetInterfaceChangeFolderForTests("/run/probix4420"); }

    static core::HostDiagPlan Plan(TableDriver& driver) {
        std::string why;
        auto offer = lh::ReadDriverOffer(driver, "pbxa", why);
        // EXPECT rather than ASSERT, as GoogleTest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE(offer) << why;
        return {"pbxa", lh::PlanHostTests(std::move(*offer), "pbxa")};
    }
    // One cycle of every test, offline allowed or not.
    static core::DiagOutcome Run(TableDriver& driver, RecordingState& state, bool offline) {
        // Consent lives in the state, so it has to be set before the engine starts. The same
        // driver serves the engine's own queries and the actions, so both see one interface and
        // one set of counters.
        state.m_bOfflineAllowed = offline ? TRUE : FALSE;
        lh::HostTestActions actions(driver, /*privileged=*/true);
        return core::RunHostDiag(state, Plan(driver), {driver, actions});
    }
    // Gives the driver's name for the test behind a row, "kernel" for a row that runs without a
    // self-test, and "-" for one that cannot run.
    static std::string Name(const core::HostDiagPlan& plan, core::DiagTest test) {
        const auto& row = plan.tests.rows[core::DiagTestIndex(test)];
        if (!row.runnable)
            return "-";
        return row.selfTest ? plan.tests.offer.selfTests[*row.selfTest].name : "kernel";
    }
};

// Several driver tests may suit one row: of tg3's three loopback tests the mac one takes the row,
// and phy and ext go to the others. Its nvram test fills the EEPROM row. The others stay in the
// driver's order.
TEST_F(HostDiagTest, RowsAreTheDriversTestsByMeaning) {
    const struct {
        const DriverTable* driver;
        std::vector<std::string> rows; // register, EEPROM, loopback, link
        std::vector<std::string> others;
        std::string eepromWhy;
    } cases[] = {
        {&kE1000e,
         {"Register test  (offline)", "Eeprom test    (offline)", "Loopback test  (offline)",
          "Link test   (on/offline)"},
         {"Interrupt test (offline)"},
         ""},
        {&kTg3,
         {"register test (offline)", "nvram test (online)", "mac loopback test (offline)",
          "link test (online)"},
         {"memory test (offline)", "phy loopback test (offline)", "ext loopback test (offline)",
          "interrupt test (offline)"},
         ""},
        {&kMlx5,
         {"-", "-", "Loopback Test", "Link Test"},
         {"Speed Test", "Health Test"},
         "the mlx5_core driver offers no EEPROM test"},
        {&kVirtio, {"-", "-", "-", "kernel"}, {}, "the virtio_net driver offers no EEPROM test"},
    };
    for (const auto& c : cases) {
        TableDriver driver(*c.driver);
        const auto plan = Plan(driver);
        std::vector<std::string> rows, others;
        for (core::DiagTest test : core::kDiagTests)
            rows.push_back(Name(plan, test));
        for (size_t index : plan.tests.otherTests)
            others.push_back(plan.tests.offer.selfTests[index].name);
        EXPECT_EQ(rows, c.rows) << c.driver->driver;
        EXPECT_EQ(others, c.others) << c.driver->driver;
        // The reason is empty when the row can run.
        EXPECT_EQ(plan.WhyNot(core::DiagTest::kEeprom), c.eepromWhy) << c.driver->driver;
    }
    // mlx5 names no mode: its loopback is offline by nature, its link online.
    TableDriver mlx5(kMlx5);
    const auto plan = Plan(mlx5);
    EXPECT_TRUE(plan.tests.Row(lh::HostTestRow::kLoopback).offline);
    EXPECT_FALSE(plan.tests.Row(lh::HostTestRow::kLink).offline);
}

// The whole path of an offline run: the driver closes the interface and leaves it down, and the
// engine brings it up, then returns the address, then the route. That order matters, as a route
// needs an interface that is up and a gateway reachable through the address.
TEST_F(HostDiagTest, AnOfflineRunCountsEveryTestAndKeepsTheConfiguration) {
    TableDriver driver(kE1000e);
    driver.downAfter = true; // a driver that leaves the interface down after its tests
    RecordingState state;
    const auto outcome = Run(driver, state, /*offline=*/true);
    for (core::DiagTest test : core::kDiagTests)
        EXPECT_EQ(state.counts[test], std::make_pair(1, 0)) << core::DiagTestIndex(test);
    // Other tests are counted by their place among the others, not in the driver's list: the
    // interrupt test is 2 for the driver but 0 here.
    EXPECT_EQ(state.others[0].pass, 1);
    EXPECT_EQ(driver.runsOffline, std::vector<bool>{true}) << "one run of the driver's tests";
    EXPECT_EQ(driver.changes, (std::vector<std::string>{"driver closed", "up", "address given back",
                                                        "route given back"}));
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(outcome.link, "up, 1000 Mb/s full duplex, auto-negotiated");
    EXPECT_EQ(state.Summary(), "No hardware errors occur.\r\n");
    // Four rows and one other test make five steps, although a single request to the driver gave
    // the results.
    EXPECT_EQ(state.steps.back(), std::make_pair(5, 5));
    EXPECT_TRUE(state.ended);
    EXPECT_FALSE(std::filesystem::exists(Root() / "run" / "changes" /
                                         (lh::InterfaceFileName(TableDriver::kIndex) + ".journal")))
        << "the journal goes once the interface is put back";
}

TEST_F(HostDiagTest, AFailedTestNamesTheCountersThatGrew) {
    // Of the three counters, rx_packets grows by 50 but is ordinary traffic, and tx_timeout_count
    // does not grow. Only rx_crc_errors, from 100 to 112, is named in the summary.
    TableDriver driver(kE1000e);
    driver.results[1] = 4; // the EEPROM test
    driver.grow = {50, 12, 0};
    RecordingState state;
    const auto outcome = Run(driver, state, true);
    EXPECT_EQ(state.counts[core::DiagTest::kEeprom], std::make_pair(0, 1));
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(state.Summary(), "Fail to read or write on the EEPROM.\r\n"
                               "rx_crc_errors +12 during the self-tests.\r\n"
                               "An hardware error occurs, try again please.\r\n");
}

// Only nvram and link are marked online, so two rows are counted and the four other tests, all
// offline, leave others empty.
TEST_F(HostDiagTest, WithoutConsentOnlyOnlineTestsRunAndTheRestIsSaid) {
    TableDriver driver(kTg3);
    driver.results[2] = 1; // register test (offline): not run, so never seen
    RecordingState state;
    const auto outcome = Run(driver, state, /*offline=*/false);
    EXPECT_EQ(driver.runsOffline, std::vector<bool>{false});
    EXPECT_EQ(state.counts[core::DiagTest::kEeprom], std::make_pair(1, 0)) << "nvram, online";
    EXPECT_EQ(state.counts[core::DiagTest::kLink], std::make_pair(1, 0));
    EXPECT_EQ(state.counts.count(core::DiagTest::kRegister), 0u);
    EXPECT_EQ(state.counts.count(core::DiagTest::kLoopback), 0u);
    EXPECT_TRUE(state.others.empty());
    EXPECT_EQ(outcome.failures, 0);
    // The prefix up to and including "register" is 60 characters long; the rest of the list is not
    // checked.
    EXPECT_EQ(state.Summary().substr(0, 60),
              "Left out, as they take the adapter off the network: register");
    EXPECT_TRUE(driver.changes.empty()) << "an online run takes nothing down";
}

// A refused request leaves the driver's rows uncounted rather than failed or passed. The link row
// still passes, since the carrier comes from the kernel's link answer and not from the refused
// run. EBUSY and EOPNOTSUPP must read differently to the user.
TEST_F(HostDiagTest, ARefusedRunIsNoPass) {
    for (const int error : {EOPNOTSUPP, EBUSY}) {
        TableDriver driver(kE1000e);
        driver.testError = error;
        RecordingState state;
        const auto outcome = Run(driver, state, true);
        EXPECT_TRUE(outcome.notRun);
        EXPECT_EQ(state.counts.count(core::DiagTest::kRegister), 0u);
        EXPECT_EQ(state.counts[core::DiagTest::kLink], std::make_pair(1, 0));
        const std::string summary = state.Summary();
        EXPECT_NE(summary.find("The driver's self-tests did not run: pbxa: "), std::string::npos)
            << summary;
        EXPECT_NE(summary.find(error == EBUSY ? "busy" : "refuses"), std::string::npos) << summary;
        EXPECT_NE(summary.find("Not every test could run"), std::string::npos) << summary;
        // The all-clear sentence must be absent, as most tests never ran.
        EXPECT_EQ(summary.find("No hardware errors"), std::string::npos) << summary;
    }
}

// The driver's own Link Test passes here, its result being 0, yet a missing carrier fails the row.
// It counts as a cable problem, so the summary can still say that no hardware errors occur. The
// speed is left out of the link text although the driver would give 1000.
TEST_F(HostDiagTest, NoCarrierFailsTheLinkRow) {
    TableDriver driver(kMlx5);
    driver.carrier = false;
    RecordingState state;
    const auto outcome = Run(driver, state, false);
    EXPECT_EQ(state.counts[core::DiagTest::kLink], std::make_pair(0, 1));
    EXPECT_TRUE(outcome.cableProblem);
    EXPECT_EQ(outcome.link, "down, auto-negotiated");
    EXPECT_NE(state.Summary().find("The cable may not be plugged properly.\r\n"
                                   "No hardware errors occur."),
              std::string::npos);
}

// A completion notice as the PHY's driver builds it: pair A OK, pair B open at 1,250 cm.
std::vector<std::uint8_t> CableNotice() {
    std::vector<std::uint8_t> bytes;
    // Builds one netlink attribute: a 4-byte header, the value, then zeros up to a multiple of 4.
    // The length in the header leaves the padding out: a 1-byte value has length 5 but takes 8
    // bytes.
    const auto attribute = [&](std::uint16_t type, std::vector<std::uint8_t> value) {
        std::vector<std::uint8_t> out(NLA_HDRLEN + NLA_ALIGN(value.size()), 0);
        nlattr header{static_cast<std::uint16_t>(NLA_HDRLEN + value.size()), type};
        std::memcpy(out.data(), &header, sizeof header);
        std::copy(value.begin(), value.end(), out.begin() + NLA_HDRLEN);
        return out;
    };
    // Parts are already padded, so plain concatenation keeps every attribute on a 4-byte boundary.
    const auto joined = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Low byte first: 0xE2 is 226, plus 4 * 256, gives 1250. Netlink numbers are in host order, so
    // these bytes suit a little-endian machine.
    const std::vector<std::uint8_t> cm = {0xE2, 0x04, 0, 0}; // 1250
    // The fault length is an entry of its own and names its pair, so a parser has to match it to
    // the result by pair and not by position. Pair A has no length.
    const auto nest = joined(
        {attribute(
             ETHTOOL_A_CABLE_NEST_RESULT,
             joined({attribute(ETHTOOL_A_CABLE_RESULT_PAIR, {ETHTOOL_A_CABLE_PAIR_A}),
                     attribute(ETHTOOL_A_CABLE_RESULT_CODE, {ETHTOOL_A_CABLE_RESULT_CODE_OK})})),
         attribute(
             ETHTOOL_A_CABLE_NEST_RESULT,
             joined({attribute(ETHTOOL_A_CABLE_RESULT_PAIR, {ETHTOOL_A_CABLE_PAIR_B}),
                     attribute(ETHTOOL_A_CABLE_RESULT_CODE, {ETHTOOL_A_CABLE_RESULT_CODE_OPEN})})),
         attribute(ETHTOOL_A_CABLE_NEST_FAULT_LENGTH,
                   joined({attribute(ETHTOOL_A_CABLE_FAULT_LENGTH_PAIR, {ETHTOOL_A_CABLE_PAIR_B}),
                           attribute(ETHTOOL_A_CABLE_FAULT_LENGTH_CM, cm)}))});
    // The bytes begin with the first attribute; no netlink or generic netlink header goes before
    // it.
    return joined(
        {attribute(ETHTOOL_A_CABLE_TEST_NTF_STATUS, {ETHTOOL_A_CABLE_TEST_NTF_STATUS_COMPLETED}),
         attribute(ETHTOOL_A_CABLE_TEST_NTF_NEST, nest)});
}

// Three nested entries become two pairs, B's length joined to its result. The pairs are then
// written as the helper's answer and parsed again, which must not lose the length.
TEST_F(HostDiagTest, CableTestPairsTravelThroughTheHelpersAnswer) {
    TableDriver driver(kE1000e);
    driver.cableNotice = CableNotice();
    lh::HostTestActions actions(driver, true);
    std::vector<lh::CablePair> pairs;
    ASSERT_TRUE(actions.CableTest("pbxa", pairs));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].state, lh::CableState::kOk);
    EXPECT_EQ(pairs[1].pair, 'B');
    EXPECT_EQ(pairs[1].state, lh::CableState::kOpen);
    EXPECT_EQ(pairs[1].faultCentimetres, 1250u);
    std::vector<lh::CablePair> parsed;
    ASSERT_TRUE(lh::ParseCableAnswer(lh::CableAnswer(pairs), parsed));
    EXPECT_EQ(parsed[1].faultCentimetres, 1250u);
    EXPECT_EQ(driver.changes.back(), "route given back") << "kept around the test";

    // The notice is still set, so this also shows that the error wins over a complete answer.
    driver.cableError = EOPNOTSUPP;
    const hardware::Outcome refused = actions.CableTest("pbxa", pairs);
    EXPECT_EQ(refused.Text(), "pbxa: its PHY offers no cable test");
    // Without a phydev entry the plan does not offer the cable test at all.
    driver.phy = false;
    EXPECT_FALSE(Plan(driver).tests.cable);
}

TEST_F(HostDiagTest, TheHelperTakesCheckedRequestsOnly) {
    // The refused names each break one rule: a path separator, a leading dash that would read as
    // an option, and 19 characters where Linux allows 15. The time for identify must be a whole
    // number within limits: 0 and 601 fall outside, and "10s" has a trailing letter.
    const struct {
        bool accepted;
        std::vector<std::string> arguments;
    } cases[] = {
        {true, {"self-test", "eth0"}},
        {true, {"offline-self-test", "enp3s0"}},
        {true, {"loopback", "eth0"}},
        {true, {"cable", "eth0"}},
        {true, {"identify", "eth0", "10"}},
        {false, {}},
        {false, {"self-test"}},
        {false, {"self-test", "eth0", "extra"}},
        {false, {"format", "eth0"}},
        {false, {"cable", "../etc"}},
        {false, {"cable", "-eth0"}},
        {false, {"cable", "a-name-far-too-long"}},
        {false, {"identify", "eth0", "0"}},
        {false, {"identify", "eth0", "601"}},
        {false, {"identify", "eth0", "10s"}},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto request = lh::ParseTestRequest(c.arguments, why);
        EXPECT_EQ(request.has_value(), c.accepted) << ::testing::PrintToString(c.arguments);
        if (request) {
            // Writing an accepted request back must give the same words, so the side that builds
            // the command line and the side that parses it agree.
            EXPECT_EQ(lh::TestRequestArguments(*request), c.arguments);
        }
    }
    // The first line must be a known verdict and every result an unsigned number. The same object
    // is used for all three answers, and the final comparison shows that nothing from the refused
    // ones remains.
    lh::SelfTestResults results;
    EXPECT_FALSE(lh::ParseSelfTestAnswer("maybe\n0\n", results));
    EXPECT_FALSE(lh::ParseSelfTestAnswer("passed\n-1\n", results));
    ASSERT_TRUE(lh::ParseSelfTestAnswer("failed\n0\n7\n", results));
    EXPECT_EQ(results.results, (std::vector<std::uint64_t>{0, 7}));
}

} // namespace
