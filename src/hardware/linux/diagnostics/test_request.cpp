/*
 * Turns test requests into command arguments and back, and test results into text and back, so
 * that a process and its helper can exchange them. One table of verbs serves both
 * TestRequestArguments and ParseTestRequest, which keeps the two directions in step. Each answer
 * writer has a matching parser, and a change to the format of one needs the same change in the
 * other. The parsers check every value they keep, and may leave a partly filled result when they
 * return false.
 */
#include "hardware/linux/diagnostics/test_request.h"

#include "hardware/linux/changes/change_request.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace hardware::linuxhost {
namespace {

struct VerbName {
    TestVerb verb;
    const char* name;
    size_t arguments; // after the verb
};
constexpr VerbName kVerbs[] = {
    {TestVerb::kSelfTest, "self-test", 1},
    {TestVerb::kOfflineSelfTest, "offline-self-test", 1},
    {TestVerb::kFeatureLoopback, "loopback", 1},
    {TestVerb::kCable, "cable", 1},
    {TestVerb::kIdentify, "identify", 2},
};

constexpr const char* kUsage = "usage: probix4420-test self-test|offline-self-test|loopback|cable "
                               "INTERFACE, or identify INTERFACE "
                               "SECONDS";
// No driver runs more tests than this; a longer answer is no helper's.
constexpr size_t kMostResults = 4096;

// Takes the text only as a whole: "12" is read, while "12x", " 12", "+12" and an empty text are
// refused, as is a number too large for its type.
template <class Number> bool ParseNumber(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

} // namespace

std::optional<TestRequest> ParseTestRequest(const std::vector<std::string>& arguments,
                                            std::string& why) {
    const auto* verb =
        arguments.empty() ? std::end(kVerbs)
                          : std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                         [&](const VerbName& v) { return arguments[0] == v.name; });
    // The exact count also guards the reads below: arguments[1] exists for each verb, and
    // arguments[2] for identify, the one verb with two.
    if (verb == std::end(kVerbs) || arguments.size() != verb->arguments + 1) {
        why = kUsage;
        return std::nullopt;
    }
    TestRequest request;
    request.verb = verb->verb;
    request.interface = arguments[1];
    if (!IsInterfaceName(request.interface)) {
        why = "not an interface name";
        return std::nullopt;
    }
    if (request.verb == TestVerb::kIdentify && (!ParseNumber(arguments[2], request.seconds) ||
                                                request.seconds == 0 || request.seconds > 600)) {
        why = "the seconds are 1 to 600";
        return std::nullopt;
    }
    return request;
}

std::vector<std::string> TestRequestArguments(const TestRequest& request) {
    // The result is used without a check, so each TestVerb needs its entry in kVerbs.
    const auto* verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                    [&](const VerbName& v) { return v.verb == request.verb; });
    std::vector<std::string> arguments{verb->name, request.interface};
    if (request.verb == TestVerb::kIdentify)
        arguments.push_back(std::to_string(request.seconds));
    return arguments;
}

// The verdict comes first, then one result per line in the driver's order: a failed run with
// results 0 and 1 gives "failed\n0\n1\n".
std::string SelfTestAnswer(const SelfTestResults& results) {
    std::string text = results.failed ? "failed\n" : "passed\n";
    for (std::uint64_t result : results.results)
        text += std::to_string(result) + "\n";
    return text;
}

bool ParseSelfTestAnswer(const std::string& text, SelfTestResults& results) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || (line != "failed" && line != "passed"))
        return false;
    results.failed = line == "failed";
    results.results.clear();
    // A verdict without any numbers is accepted and leaves the results empty. The limit is checked
    // before each push, so the 4097th number makes the answer invalid.
    while (std::getline(lines, line)) {
        std::uint64_t value = 0;
        if (!ParseNumber(line, value) || results.results.size() >= kMostResults)
            return false;
        results.results.push_back(value);
    }
    return true;
}

// One line per pair: its letter, the state as a number and, if known, the distance to the fault.
// "B 1 250" is pair B in state 1 with a fault at 250 cm. The numbers are the values of CableState,
// so both sides must share its order.
std::string CableAnswer(const std::vector<CablePair>& pairs) {
    std::string text;
    for (const CablePair& pair : pairs) {
        text += std::string(1, pair.pair) + " " + std::to_string(static_cast<int>(pair.state));
        if (pair.faultCentimetres)
            text += " " + std::to_string(*pair.faultCentimetres);
        text += "\n";
    }
    return text;
}

bool ParseCableAnswer(const std::string& text, std::vector<CablePair>& pairs) {
    std::istringstream lines(text);
    std::string line;
    pairs.clear();
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string pair, state, centimetres;
        // A word that is not there leaves its string empty: without a state the line is refused,
        // without a distance the pair simply has none.
        words >> pair >> state >> centimetres;
        int code = 0;
        // The range check comes before the cast to CableState and relies on kCrossPairShort being
        // the highest value; a state added after it would be refused here.
        if (pair.size() != 1 || pair[0] < 'A' || pair[0] > 'D' || !ParseNumber(state, code) ||
            code < 0 || code > static_cast<int>(CableState::kCrossPairShort))
            return false;
        CablePair parsed{pair[0], static_cast<CableState>(code), std::nullopt};
        std::uint32_t cm = 0;
        if (!centimetres.empty()) {
            if (!ParseNumber(centimetres, cm))
                return false;
            parsed.faultCentimetres = cm;
        }
        pairs.push_back(parsed);
    }
    // An answer without a single pair counts as not understood.
    return !pairs.empty();
}

} // namespace hardware::linuxhost
