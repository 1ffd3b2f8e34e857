// What the privileged test helper takes from its caller, checked before anything else (a verb,
// one interface name and, for identify, a number of seconds: never a path, an option or a shell
// word), and what it answers on its standard output.
#pragma once

#include "hardware/linux/diagnostics/cable_test.h"
#include "hardware/linux/diagnostics/driver_tests.h"

#include <optional>
#include <string>
#include <vector>

namespace hardware::linuxhost {

enum class TestVerb { kSelfTest, kOfflineSelfTest, kFeatureLoopback, kCable, kIdentify };

struct TestRequest {
    TestVerb verb = TestVerb::kSelfTest;
    std::string interface;
    unsigned seconds = 0; // identify's
};

// The request in the arguments (the program's name left out), or nothing with why.
std::optional<TestRequest> ParseTestRequest(const std::vector<std::string>& arguments,
                                            std::string& why);
// The arguments that ask the helper for the request.
std::vector<std::string> TestRequestArguments(const TestRequest& request);

// The helper's answers: the driver's verdict, then one result per line; a pair per line.
std::string SelfTestAnswer(const SelfTestResults& results);
bool ParseSelfTestAnswer(const std::string& text, SelfTestResults& results);
std::string CableAnswer(const std::vector<CablePair>& pairs);
bool ParseCableAnswer(const std::string& text, std::vector<CablePair>& pairs);

} // namespace hardware::linuxhost
