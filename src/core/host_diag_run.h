// The hardware tests of a host adapter of any make: the four rows as its driver offers them (its
// self-tests matched by meaning, the kernel's loopback feature, the link), its other tests beside
// them, with the page's counts, summary lines and verdict. Tests that take the adapter off the
// network run only once the user agreed (m_bOfflineAllowed); the adapter's configuration is
// kept around them.
#pragma once

#include "core/diag_run_state.h"
#include "hardware/linux/diagnostics/host_test_actions.h"
#include "hardware/linux/diagnostics/host_test_plan.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace core {

struct HostDiagPlan {
    std::string interface;
    hardware::linuxhost::HostTestPlan tests;

    // Whether the row is one the adapter can run.
    bool Runnable(DiagTest test) const;
    // Why the row cannot run; empty when it can.
    const std::string& WhyNot(DiagTest test) const;
    // The chosen tests that take the adapter off the network, named for a question or a refusal.
    std::vector<std::string> OfflineChosen(const CDiagRunState& state) const;
};

// Whether the adapter is one of this machine's of another make, whose own driver's tests it runs
// (the family's adapters run the family's four).
bool IsHostTestAdapter(const CNdisAdaper& adapter);

// The plan of a host adapter (one with an interface of this machine); nothing, with why, for an
// adapter whose driver tells nothing.
std::optional<HostDiagPlan> PlanHostDiag(const CNdisAdaper& adapter, std::string& why);

// The kernel's requests and the privileged steps a host run takes.
struct HostDiagContext {
    hardware::linuxhost::KernelRequests& kernel;
    hardware::linuxhost::HostTestActions& actions;
};

// One run on the calling thread, until its cycles end or a stop is asked for.
DiagOutcome RunHostDiag(CDiagRunState& state, const HostDiagPlan& plan, HostDiagContext context);
// The same with this system's kernel, its privileged steps taken by this process when it holds
// the right, else by the test helper through polkit.
DiagOutcome RunHostDiag(CDiagRunState& state, const HostDiagPlan& plan);

// The run on a worker thread, with the system's kernel requests; m_pThread as StartHwDiagThread.
std::unique_ptr<std::thread> StartHostDiagThread(CDiagRunState& state, HostDiagPlan plan);

// The cable test and the port's blink of a host adapter, taken as a run takes its steps.
hardware::Outcome RunCableTest(const std::string& interface,
                               std::vector<hardware::linuxhost::CablePair>& pairs);
hardware::Outcome IdentifyAdapter(const std::string& interface, unsigned seconds);
// "Pair B: open, fault at 12.50 m".
std::string CablePairText(const hardware::linuxhost::CablePair& pair);

// "2 addresses and 3 routes use eth0": what an offline test takes off the network for a while.
std::string NetworkUseOf(const std::string& interface);

} // namespace core
