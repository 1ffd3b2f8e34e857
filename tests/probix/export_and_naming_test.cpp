// The pieces behind probix export, the adapter names and shell completion, without the drivers.
#include "command_line/completion.h"
#include "core/adapter_names.h"
#include "platform/last_error.h"
#include "platform/registry/text_encoding.h"
#include "platform/shared_file.h"
#include "probix/prometheus_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Carries just the two fields that adapter naming reads, the device name and the MAC address; the
// option calls report success and do nothing.
class StubAdapter : public CNdisAdaper {
public:
    // The array reference ties the argument to six bytes, which is what memcpy copies: a longer
    // list does not compile. A netCfg of {eth0} gives the device name \Device\VNLPKT_{eth0}, from
    // which the interface name is taken.
    StubAdapter(const char* netCfg, const BYTE (&mac)[6]) {
        std::snprintf(m_szDeviceName, sizeof m_szDeviceName, "\\Device\\VNLPKT_%s", netCfg);
        std::memcpy(m_MacAddress, mac, 6);
    }
    BOOL SetOption2(DWORD, DWORD) override { return TRUE; }
    BOOL SetOptionAddress(DWORD, const BYTE*) override { return TRUE; }
    BOOL SetOption(DWORD) override { return TRUE; }
    BOOL CancelIo() override { return TRUE; }
};

TEST(AdapterNamesTest, AnIndexAnInterfaceOrAMacInAnySpellingNamesAnAdapter) {
    StubAdapter lab("{1F2E3D4C-0000-4000-8000-00000000A001}", {0x00, 0x1D, 0x9A, 0x44, 0x20, 0x01});
    StubAdapter host("{eth0}", {0x02, 0xFC, 0, 0, 0, 0x01});
    StubAdapter numbered("{1}", {0x02, 0xFC, 0, 0, 0, 0x02}); // an interface called "1"
    const std::vector<CNdisAdaper*> adapters = {&lab, &host, &numbered};
    // A GUID between the braces is not taken for an interface name, while {eth0} yields eth0.
    EXPECT_EQ(core::InterfaceName(lab), "");
    EXPECT_EQ(core::InterfaceName(host), "eth0");
    // Names that look like numbers are the delicate ones. 3 is one past the last index, twenty
    // nines exceed a 64-bit size_t and must not wrap round to a valid index, and -1 must not
    // become a large unsigned number. Twelve hexadecimal digits without separators are still read
    // as a MAC address.
    const struct {
        const char* name;
        std::optional<size_t> found;
    } cases[] = {
        {"0", 0},
        {"2", 2},
        {"1", 1}, // the index comes before an interface of that name
        {"eth0", 1},
        {"ETH0", std::nullopt}, // interface names are case-sensitive on Linux
        {"00:1d:9a:44:20:01", 0},
        {"00-1D-9A-44-20-01", 0},
        {"02fc00000002", 2},
        {"3", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::FindAdapter(adapters, c.name), c.found) << c.name;
    // The interface is left out for the adapter that has none, and addresses are printed in upper
    // case however they were asked for.
    EXPECT_EQ(core::AdapterNameList(adapters),
              "0 (00:1D:9A:44:20:01); 1 (eth0, 02:FC:00:00:00:01); 2 (1, 02:FC:00:00:00:02)");

    // Two interfaces with one address: the address names neither, and the refusal says which.
    StubAdapter twin("{pbxb}", {0x02, 0xFC, 0, 0, 0, 0x01});
    const std::vector<CNdisAdaper*> twins = {&lab, &host, &twin};
    std::string ambiguity;
    // The optional last argument receives the reason. It repeats the address as typed, in lower
    // case, and lists just the adapters that share it, 1 and 2, with the indexes the caller can
    // use instead.
    EXPECT_EQ(core::FindAdapter(twins, "02:fc:00:00:00:01", &ambiguity), std::nullopt);
    EXPECT_EQ(ambiguity, "02:fc:00:00:00:01 is the MAC address of more than one adapter: 1 (eth0); "
                         "2 (pbxb); name it by its index or interface");
    EXPECT_EQ(core::FindAdapter(twins, "pbxb"), 2u);
}

// The kernel takes any bytes for a name: JSON shows one that is not UTF-8 escaped, as systemd
// does, never repaired into another's, and the escaped name given back finds its adapter.
TEST(AdapterNamesTest, ANameThatIsNotUtf8IsEscapedApartAndFoundByItsEscape) {
    // Left are the raw bytes, right the text expected. The three bytes m, 0xFE, z become the six
    // characters m\xfez. The z also ends the C++ escape; a hexadecimal digit in its place would be
    // read as part of it.
    const std::pair<std::string, std::string> escapes[] = {
        {"eth0", "eth0"},      {"m\xfez", "m\\xfez"},
        {"m\xffz", "m\\xffz"}, {"caf\xc3\xa9", "caf\xc3\xa9"}, // UTF-8 stays as it is
        {"a\\b", "a\\x5cb"}, // the escape's own mark, so that nothing is read twice
        {"\xc3", "\\xc3"},   // half a character
    };
    for (const auto& [name, escaped] : escapes)
        EXPECT_EQ(platform::EscapedName(name), escaped) << escaped;

    // The two names differ in one invalid byte. Replacing such bytes with a common substitute
    // character would make them equal, and neither adapter could be picked by name.
    StubAdapter fe("{m\xfez}", {0x02, 0, 0, 0, 0, 1});
    StubAdapter ff("{m\xffz}", {0x02, 0, 0, 0, 0, 2});
    const std::vector<CNdisAdaper*> adapters = {&fe, &ff};
    // Both spellings lead to an adapter, the escaped text and the raw bytes. A well-formed escape
    // for a byte that no adapter has finds nothing, rather than the nearest name.
    EXPECT_EQ(core::FindAdapter(adapters, "m\\xffz"), 1u);
    EXPECT_EQ(core::FindAdapter(adapters, "m\xfez"), 0u);
    EXPECT_EQ(core::FindAdapter(adapters, "m\\xfdz"), std::nullopt);
}

TEST(PrometheusTextTest, LabelsAreEscapedAndUnknownValuesHaveNoSample) {
    probix::AdapterMetrics a;
    a.mac = "00:1D:9A:44:20:01";
    a.description = "a \"quoted\" \\ name\nsecond line";
    a.model = "VNL\xff"; // read from a driver key, not UTF-8
    a.linkUp = false;
    // The second counter is unknown, which differs from the third, a known zero. The checks below
    // find the 5 as transmitted packets and no sample at all for received packets.
    a.counters = {5, std::nullopt, 0, 1};
    // Its link state and counters stay unset, so b stands for an adapter whose values could not be
    // read.
    probix::AdapterMetrics b;
    b.index = 1;
    b.mac = "00:1D:9A:44:20:02";
    probix::DiagResults results = {{a.mac, {{"register", 3, 1, 1797000000}}},
                                   {"00:00:00:00:00:00", {{"eeprom", 1, 0, 1}}}};
    const std::string text = probix::PrometheusText({a, b}, results);
    // In the raw string the backslashes stand as they are printed. The line break inside the
    // description has to come out as backslash and n, because a real one would end the sample line
    // in the middle of a label.
    EXPECT_NE(text.find(R"(description="a \"quoted\" \\ name\nsecond line")"), std::string::npos);
    // The lone byte 0xFF becomes U+FFFD, whose UTF-8 form is EF BF BD. Labels are repaired in this
    // way, unlike interface names, which are escaped.
    EXPECT_NE(text.find("model=\"VNL\xEF\xBF\xBD\""), std::string::npos) << "repaired as UTF-8";
    // The address was given in upper case and is exported in lower case. The line break at the end
    // pins the value to exactly 0.
    EXPECT_NE(text.find("probix_link_up{interface=\"\",mac=\"00:1d:9a:44:20:01\"} 0\n"),
              std::string::npos);
    // A 0 here would report the link as down, so an unknown state must leave the sample out.
    EXPECT_EQ(text.find("probix_link_up{interface=\"\",mac=\"00:1d:9a:44:20:02\"}"),
              std::string::npos); // b's link could not be read
    // The opening brace limits the search to samples; a TYPE line has a blank after the metric
    // name.
    EXPECT_EQ(text.find("probix_link_speed_bytes_per_second{"), std::string::npos);
    EXPECT_NE(
        text.find("probix_transmit_packets_total{interface=\"\",mac=\"00:1d:9a:44:20:01\"} 5"),
        std::string::npos);
    EXPECT_EQ(text.find("probix_receive_packets_total{"), std::string::npos);
    EXPECT_NE(text.find("probix_diag_last_failures{interface=\"\",mac=\"00:1d:9a:44:20:01\","
                        "test=\"register\"} 1\n"),
              std::string::npos);
    EXPECT_NE(text.find("probix_diag_last_ok{interface=\"\",mac=\"00:1d:9a:44:20:01\","
                        "test=\"register\"} 0"),
              std::string::npos);
    EXPECT_EQ(text.find("00:00:00:00:00:00"), std::string::npos); // not a listed adapter
    EXPECT_NE(text.find("# TYPE probix_receive_errors_total counter\n"), std::string::npos);
}

// The export's file: whole or not at all, readable by the collector's account.
TEST(PublishFileTest, AWholeFileReadableByAllReplacesTheOldOneOrNothingChanges) {
    // The process id keeps test runs at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("publish-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto publish = [](const std::filesystem::path& file, const std::string& text) {
        return platform::ReplaceFileDurably(file, text, 0, nullptr, platform::Durability::kAtomic,
                                            0644);
    };
    const auto file = folder / "probix.prom";
    ASSERT_EQ(publish(file, "first\n"), ERROR_SUCCESS) << platform::LastErrorText();
    // The first call creates the file and this one replaces it, so both ways are covered before
    // the content is read.
    ASSERT_EQ(publish(file, "second\n"), ERROR_SUCCESS) << platform::LastErrorText();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "second\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // st_mode also holds the file type, so it is masked down to the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // One entry means that neither write left a scratch file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // A folder in the way of the name: refused, and no scratch file is left behind.
    std::filesystem::create_directory(folder / "taken.prom");
    // With something inside, taken.prom could not be cleared away as an empty folder either.
    std::filesystem::create_directory(folder / "taken.prom" / "inside");
    const DWORD refused = publish(folder / "taken.prom", "x");
    EXPECT_NE(refused, ERROR_SUCCESS);
    // The caller passes on nothing but the code, yet the text has to name the path.
    EXPECT_NE(platform::DescribeError(refused).find("taken.prom"), std::string::npos)
        << platform::DescribeError(refused);
    // The iterator does not descend, so the two entries are probix.prom and taken.prom.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
    std::filesystem::remove_all(folder);
}

TEST(CompletionTest, TheWordsThatMayFollowComeFromTheCommandLineItself) {
    CLI::App app;
    app.add_option("--prefix");
    auto* show = app.add_subcommand("show", "");
    show->add_option("ADAPTER")->required();
    show->add_flag("--json");
    show->add_option("--watch");
    auto* set = app.add_subcommand("set", "");
    set->add_option("ADAPTER")->required();
    // Binding a vector lets SETTINGS repeat, so a further word after W=1 is still offered values.
    std::vector<std::string> settings;
    set->add_option("SETTINGS", settings);
    command_line::CompletionPlace seen;
    // Returns the same three words for any place and records the place it was asked about.
    // Narrowing them to what was typed, such as e to eth0, is therefore the work of CompleteWords.
    const auto values = [&](const command_line::CompletionPlace& place) {
        seen = place;
        return std::vector<std::string>{"0", "eth0", "W=1"};
    };
    int exitCode = 0;
    command_line::AddCompleteCommand(app, values, exitCode);
    using Words = std::vector<std::string>;
    // The last word of a line is the one being completed and may be empty; those before it are
    // already typed and decide what may follow.
    const struct {
        Words line;
        Words expected;
    } cases[] = {
        {{""}, {"show", "set"}}, // the hidden command is not offered
        {{"s"}, {"show", "set"}},
        {{"--"}, {"--help", "--prefix"}},
        {{"--p"}, {"--prefix"}},
        {{"show", ""}, {"0", "eth0", "W=1"}},
        {{"show", "e"}, {"eth0"}},
        {{"show", "--"}, {"--help", "--json", "--watch"}},
        {{"show", "--watch", ""}, {"0", "eth0", "W=1"}}, // the option's value
        {{"show", "--json", "e"}, {"eth0"}},             // a flag takes no value
        {{"--prefix", "show", "show", "e"}, {"eth0"}},   // the folder named show is a value
        {{"set", "0", "W"}, {"W=1"}},
        {{"set", "0", "W=1", ""}, {"0", "eth0", "W=1"}},
    };
    for (const auto& c : cases) {
        Words got = command_line::CompleteWords(app, c.line, values);
        std::vector<std::string> expected = c.expected;
        // Option names are compared in sorted order, as their sequence does not matter here; other
        // words must come in the order given.
        if (c.line.back().rfind("--", 0) == 0)
            std::sort(got.begin(), got.end()), std::sort(expected.begin(), expected.end());
        std::string line;
        for (const auto& word : c.line)
            line += word + " ";
        EXPECT_EQ(got, expected) << line;
    }
    // The 1 is still being typed, so the place is the value of --watch and not the ADAPTER
    // argument.
    command_line::CompleteWords(app, {"show", "--watch", "1"}, values);
    EXPECT_EQ(seen.option, "--watch");
    command_line::CompleteWords(app, {"set", "eth0", "A=1", ""}, values);
    EXPECT_EQ(seen.positional, "SETTINGS");
    // The subcommand name and the unfinished last word are not counted among the earlier
    // positionals.
    EXPECT_EQ(seen.positionalsBefore, (Words{"eth0", "A=1"}));
}

} // namespace
