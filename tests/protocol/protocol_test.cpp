// The agreements between programs, written once in protocol/: their spelling pinned here, and
// the script tests' copy of them (tests/lib.sh) held to the same values.
#include "protocol/driver_key.h"
#include "protocol/driver_protocol.h"
#include "protocol/main_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

// The NAME=VALUE lines of lib.sh's head, quotes and trailing comments taken off.
std::map<std::string, std::string> ScriptFacts() {
    std::ifstream in(std::string(PROBIX_TESTS_DIR) + "/lib.sh");
    std::map<std::string, std::string> facts;
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == ' ' || equals == std::string::npos ||
            line.find_first_of(" (") < equals)
            continue;
        std::string value = line.substr(equals + 1);
        if (!value.empty() && value[0] == '"')
            value = value.substr(1, value.find('"', 1) - 1);
        else
            value = value.substr(0, value.find(' '));
        facts[line.substr(0, equals)] = value;
    }
    return facts;
}

std::string Hex(long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", value);
    return text;
}

} // namespace

// Stored registries, other programs and scripts name the drivers' services by these.
TEST(ProtocolTest, TheServicesAndFilesKeepTheirNames) {
    EXPECT_STREQ(protocol::kDiagServiceName, "Chkdrv20");
    EXPECT_STREQ(protocol::kDiagDriverFile, "Chkdrv20.sys");
    EXPECT_STREQ(protocol::kPacketServiceName, "NetXfr");
    EXPECT_STREQ(protocol::kPacketDriverFile, "NETXFR.sys");
    EXPECT_STREQ(protocol::driver_key::kParamDesc, "ParamDesc");
    EXPECT_EQ(protocol::driver_key::ParamPath("X", "MTU"), "X\\Ndi\\params\\MTU");
}

TEST(ProtocolTest, TheScriptTestsKnowWhatTheProgramsAgreeOn) {
    const auto facts = ScriptFacts();
    const std::pair<const char*, std::string> expected[] = {
        {"title", kMainWindowTitle},
        {"tray_message", Hex(WM_TRAYNOTIFY)},
        {"switch_launch_request", Hex(TRAY_REQUEST_SWITCH_LAUNCH)},
        {"exit_request", Hex(TRAY_REQUEST_EXIT)},
        {"diag_service", protocol::kDiagServiceName},
        {"packet_service", protocol::kPacketServiceName},
    };
    for (const auto& [name, value] : expected) {
        const auto found = facts.find(name);
        ASSERT_NE(found, facts.end()) << "tests/lib.sh sets no " << name;
        EXPECT_EQ(found->second, value) << "tests/lib.sh's " << name;
    }
}
