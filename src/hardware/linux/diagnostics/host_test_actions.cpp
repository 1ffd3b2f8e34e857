/*
 * Carries out a host adapter's tests either in this process or through the helper started with
 * pkexec. HostTestActions turns each call into a TestRequest, and Take picks the way:
 * CarryOutTestRequest directly, or Asked, which passes the request as command arguments. Both ways
 * give the answer as the same text, so the public methods parse it alike and need not know who ran
 * the test. An empty output means that there is no answer to parse.
 */
#include "hardware/linux/diagnostics/host_test_actions.h"

#include "hardware/linux/changes/offline_run.h"
#include "hardware/linux/changes/pkexec_run.h"
#include "hardware/linux/diagnostics/feature_loopback.h"
#include "hardware/linux/diagnostics/port_identify.h"
#include "hardware/linux/diagnostics/test_request.h"

namespace hardware::linuxhost {
namespace {

// The output is handed on only when the helper was started and exited with 0; otherwise it is left
// as it was and the caller gets the refusal made from the run.
Outcome Asked(const TestRequest& request, std::string& output) {
    const HelperRun run =
        RunThroughPkexec(HelperPath(kTestHelperName), TestRequestArguments(request));
    if (run.spawned && run.exitCode == 0) {
        output = run.output;
        return Outcome::Done();
    }
    return HelperRefusal(run, kRunTestsAction, request.interface + " was not tested");
}

} // namespace

Outcome CarryOutTestRequest(KernelRequests& kernel, const TestRequest& request,
                            std::string& output) {
    output.clear();
    switch (request.verb) {
    case TestVerb::kSelfTest:
    case TestVerb::kOfflineSelfTest: {
        SelfTestResults results;
        // Captures results by reference, so they outlive the wrapper that may call this.
        const auto run = [&] {
            return RunDriverSelfTests(kernel, request.interface,
                                      request.verb == TestVerb::kOfflineSelfTest, results);
        };
        Outcome ran = request.verb == TestVerb::kOfflineSelfTest
                          ? WhileOffTheNetwork(kernel, request.interface, run)
                          : run();
        // The outcome also covers the steps around an offline run, so it may be a failure although
        // the tests did run. Results that were filled are still handed over in that case.
        if (ran || !results.results.empty())
            output = SelfTestAnswer(results);
        return ran;
    }
    case TestVerb::kFeatureLoopback: {
        bool passed = false;
        Outcome ran = LoopbackByFeature(kernel, request.interface, passed);
        // No text is written when the test could not run, so that it is not mistaken for a test
        // that ran and failed.
        if (ran)
            output = passed ? "passed\n" : "failed\n";
        return ran;
    }
    case TestVerb::kCable: {
        std::vector<CablePair> pairs;
        Outcome ran = WhileOffTheNetwork(kernel, request.interface, [&] {
            return RunCableTest(kernel, request.interface, pairs);
        });
        // Pairs that were read are answered even when the outcome as a whole is a failure.
        if (!pairs.empty())
            output = CableAnswer(pairs);
        return ran;
    }
    case TestVerb::kIdentify:
        return IdentifyPort(kernel, request.interface, request.seconds);
    }
    // Reached only by a verb value outside the cases above, such as one cast from a number.
    return Outcome::Failed(ERROR_INVALID_PARAMETER, "no such test");
}

HostTestActions::HostTestActions(KernelRequests& kernel, bool privileged)
    : m_kernel(kernel), m_privileged(privileged) {}

Outcome HostTestActions::Take(const TestRequest& request, std::string& output) {
    return m_privileged ? CarryOutTestRequest(m_kernel, request, output) : Asked(request, output);
}

Outcome HostTestActions::SelfTests(const std::string& interface, bool offline,
                                   SelfTestResults& results) {
    // The 0 fills the seconds, which only the identify request passes on.
    const TestRequest request{offline ? TestVerb::kOfflineSelfTest : TestVerb::kSelfTest, interface,
                              0};
    std::string output;
    Outcome ran = Take(request, output);
    // The answer is parsed even when the run failed, since results may come with a failure; an
    // answer that cannot be parsed adds its own error to the run's.
    if (!output.empty() && !ParseSelfTestAnswer(output, results))
        return ran.Add(Outcome::Failed(ERROR_INVALID_DATA,
                                       interface + ": the self-tests' answer was not understood"));
    return ran;
}

Outcome HostTestActions::Loopback(const std::string& interface, bool& passed) {
    std::string output;
    const TestRequest request{TestVerb::kFeatureLoopback, interface, 0};
    Outcome ran = Take(request, output);
    // A successful run must bring one of the two exact words, line end included. On any other text
    // passed is left unchanged.
    if (ran && output != "passed\n" && output != "failed\n")
        return Outcome::Failed(ERROR_INVALID_DATA,
                               interface + ": the loopback test's answer was not understood");
    // After a failed run the output is empty, so passed becomes false; the outcome has to be
    // looked at first.
    passed = output == "passed\n";
    return ran;
}

Outcome HostTestActions::CableTest(const std::string& interface, std::vector<CablePair>& pairs) {
    std::string output;
    const TestRequest request{TestVerb::kCable, interface, 0};
    Outcome ran = Take(request, output);
    if (!output.empty() && !ParseCableAnswer(output, pairs))
        return ran.Add(Outcome::Failed(ERROR_INVALID_DATA,
                                       interface + ": the cable test's answer was not understood"));
    return ran;
}

Outcome HostTestActions::Identify(const std::string& interface, unsigned seconds) {
    std::string output;
    const TestRequest request{TestVerb::kIdentify, interface, seconds};
    return Take(request, output);
}

} // namespace hardware::linuxhost
