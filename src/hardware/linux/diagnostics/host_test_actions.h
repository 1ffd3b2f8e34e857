// The steps of a host adapter's tests that need the CAP_NET_ADMIN right: the driver's
// self-tests, the cable test and the port's blink. Taken by this process when it holds the
// right, else asked of the privileged test helper through polkit (its own action). An offline
// run and a cable test keep what an administrator configured, either way.
#pragma once

#include "hardware/linux/diagnostics/cable_test.h"
#include "hardware/linux/diagnostics/driver_tests.h"
#include "hardware/linux/kernel/kernel_requests.h"

#include <memory>
#include <string>

namespace hardware::linuxhost {

// The polkit action that allows the test helper to run, and the helper's file name.
constexpr const char* kRunTestsAction = "org.talvo.probix4420.run-tests";
constexpr const char* kTestHelperName = "probix4420-test";

class HostTestActions {
public:
    // kernel is the caller's; without the right, the helper is asked when there is one.
    HostTestActions(KernelRequests& kernel, bool privileged);

    Outcome SelfTests(const std::string& interface, bool offline, SelfTestResults& results);
    // The loopback test by the kernel's loopback feature: done with passed set when it ran.
    Outcome Loopback(const std::string& interface, bool& passed);
    Outcome CableTest(const std::string& interface, std::vector<CablePair>& pairs);
    Outcome Identify(const std::string& interface, unsigned seconds);

private:
    // By this process with the right, else by the helper; the helper's answer in output.
    Outcome Take(const struct TestRequest& request, std::string& output);

    KernelRequests& m_kernel;
    bool m_privileged;
};

// What the helper does with a checked request, as this process: its answer in output.
Outcome CarryOutTestRequest(KernelRequests& kernel, const struct TestRequest& request,
                            std::string& output);

} // namespace hardware::linuxhost
