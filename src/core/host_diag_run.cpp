/*
 * Runs the diagnostic tests of a host adapter through its driver's self-tests, the kernel's
 * loopback feature and the link's carrier. PlanHostDiag first finds out what the driver offers;
 * RunHostDiag then repeats cycles over that plan until a stop is requested or repeating is off. In
 * a cycle the self-tests come first, then the loopback by feature, then the link test, which also
 * takes in the link's self-test result. Counts and summary lines go to the shared CDiagRunState as
 * they arise, and the totals come back as a DiagOutcome.
 */
#include "core/host_diag_run.h"

#include "core/adapter_names.h"
#include "core/diag_strings.h"
#include "core/hw_diag_thread.h"
#include "framework/core/string_table.h"
#include "hardware/linux/diagnostics/driver_statistics.h"
#include "hardware/linux/diagnostics/link_check.h"
#include "hardware/linux/kernel/interface_addresses.h"
#include "hardware/linux/kernel/interface_snapshot.h"
#include "hardware/linux/kernel/process_rights.h"
#include "hardware/linux/settings/device_settings.h"
#include "hardware/selection/hardware_selection.h"

#include "platform/clock.h"
#include "platform/trace.h"

#include <cstdio>
#include <iterator>

namespace core {
namespace {

namespace lh = hardware::linuxhost;

// A link that was up before an offline test comes back within this (auto-negotiation).
constexpr DWORD kLinkReturnMs = 6000;
// At most 60 polls fit into the wait of 6000 ms.
constexpr DWORD kLinkPollMs = 100;

// The cast relies on both enumerations having the same order, so a test added to one needs the
// same place in the other.
lh::HostTestRow RowOf(DiagTest test) {
    return static_cast<lh::HostTestRow>(DiagTestIndex(test));
}

// The summary line of a row's failure, by the row's index; a link failure has none.
constexpr UINT kFailTexts[] = {IDS_REGISTER_FAILED, IDS_EEPROM_FAILED, IDS_LOOPBACK_FAILED, 0};
// A test added without an entry here stops the build, where FailTextOf would otherwise read past
// the end.
static_assert(std::size(kFailTexts) == kDiagTests.size());

// The format's placeholders make the buffer slightly larger than needed. "%s during the %s." has
// 17 characters; with names of 9 and 10 it gets 37 bytes for a text of 32, and the resize drops
// the rest. A format with one %s ignores the second argument.
std::string Formatted(UINT id, const std::string& first, const std::string& second = {}) {
    const std::string format = framework::LoadString(id);
    std::string text(format.size() + first.size() + second.size() + 1, '\0');
    const int written =
        std::snprintf(text.data(), text.size(), format.c_str(), first.c_str(), second.c_str());
    text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return text;
}

// Gives "a, b" for two names and an empty text for none.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

class HostDiagRun {
public:
    // The state, the plan and the context's objects are held by reference, so they must outlive
    // the run.
    HostDiagRun(CDiagRunState& state, const HostDiagPlan& plan, HostDiagContext context)
        : m_state(state), m_plan(plan), m_kernel(context.kernel), m_actions(context.actions),
          m_others(plan.tests.otherTests.size()) {
        // m_others runs parallel to otherTests, whose entries are indexes into the driver's list.
        // With otherTests {1, 4}, m_others[0] counts self-test 1 and m_others[1] counts self-test
        // 4.
        for (size_t i = 0; i < m_others.size(); ++i)
            m_others[i].name = plan.tests.offer.selfTests[plan.tests.otherTests[i]].name;
    }

    DiagOutcome Run() {
        OutputDebugStringA("*****************Enter HostDiagThread******\n");
        do {
            // The repeat flag is read after each cycle, so switching it off lets the current cycle
            // finish.
            RunCycle();
        } while (!Stopped() && m_state.m_bRepeat);
        EndOfRun();
        return m_outcome;
    }

private:
    bool Stopped() const { return m_state.m_bStopRequested; }
    bool Chosen(DiagTest test) const { return m_state.Selected(test) && m_plan.Runnable(test); }
    bool Allowed(bool offline) const { return !offline || m_state.m_bOfflineAllowed; }

    // The self-tests this cycle asks of the driver: whether any, and whether offline.
    bool WantsSelfTests(bool& offline) const {
        // The driver gets one request for all its tests, so a single allowed offline test makes
        // the whole request offline. The other tests have no selection of their own: they are
        // wanted whenever they are allowed.
        offline = false;
        bool any = false;
        for (DiagTest test : kDiagTests) {
            const auto& row = m_plan.tests.Row(RowOf(test));
            if (Chosen(test) && row.selfTest && Allowed(row.offline)) {
                any = true;
                offline = offline || row.offline;
            }
        }
        for (size_t index : m_plan.tests.otherTests) {
            const bool needs = m_plan.tests.offer.selfTests[index].offline;
            if (Allowed(needs)) {
                any = true;
                offline = offline || needs;
            }
        }
        return any;
    }

    // The tests this cycle counts: chosen, and allowed to run.
    int ChosenCount() const {
        // With two online tests chosen, no agreement to go offline, and two other tests of which
        // one is offline, the count is 3.
        int chosen = 0;
        for (DiagTest test : kDiagTests)
            chosen += Chosen(test) && Allowed(m_plan.tests.Row(RowOf(test)).offline) ? 1 : 0;
        for (size_t index : m_plan.tests.otherTests)
            chosen += Allowed(m_plan.tests.offer.selfTests[index].offline) ? 1 : 0;
        return chosen;
    }

    void Step() { m_state.Progressed(++m_done, m_chosen); }

    // Pass and fail counts add up over the cycles of a repeated run as far as this class goes;
    // m_done starts again in each.
    void Count(DiagTest test, bool passed) {
        ++(passed ? m_state.PassCount(test) : m_state.FailCount(test));
        m_state.Counted(test, m_state.PassCount(test), m_state.FailCount(test));
        Step();
    }

    void RunCycle() {
        m_state.CycleStarted();
        // Comes before NoteLeftOut, whose line would otherwise be wiped. A repeated run thus shows
        // the last cycle's lines.
        m_state.ClearSummary();
        m_done = 0;
        m_chosen = ChosenCount();
        m_state.Progressed(0, m_chosen);
        // Without this, a link self-test of an earlier cycle could decide this cycle's link test.
        m_linkTestResult.reset();
        NoteLeftOut();
        SelfTests();
        if (Stopped())
            return;
        // The kernel's loopback feature counts as offline whatever the row says, hence
        // Allowed(true).
        if (Chosen(DiagTest::kLoopback) &&
            m_plan.tests.Row(lh::HostTestRow::kLoopback).loopbackFeature && Allowed(true))
            LoopbackByFeature();
        if (Stopped())
            return;
        if (Chosen(DiagTest::kLink))
            LinkTest();
    }

    // Tests that take the adapter off the network, chosen but not agreed to, are said once a
    // cycle and left uncounted.
    void NoteLeftOut() {
        // OfflineChosen lists the tests without regard to the agreement, so the agreement is
        // checked here first.
        if (m_state.m_bOfflineAllowed)
            return;
        if (const auto left = m_plan.OfflineChosen(m_state); !left.empty())
            m_state.AppendSummary(Formatted(IDS_LEFT_OUT_OFFLINE, Joined(left)));
    }

    void SelfTests() {
        bool offline = false;
        if (!WantsSelfTests(offline))
            return;
        m_state.ShowProgress(kSelfTestsProgress);
        lh::DriverStatistics statistics(m_kernel, m_plan.interface);
        // Read ahead of the tests, so that counters which grew meanwhile can be named if one
        // fails.
        const auto before = statistics.Read();
        // Taken before the tests: a link that was already down is not waited for afterwards.
        const bool wasUp = LinkUp();
        lh::SelfTestResults results;
        const size_t count = m_plan.tests.offer.selfTests.size();
        const hardware::Outcome ran = m_actions.SelfTests(m_plan.interface, offline, results);
        // The results are indexed below by the driver's own test list, so a list of another length
        // is treated like a refusal. Nothing is counted then, and notRun stays set for the rest of
        // the run.
        if (!ran || results.results.size() != count) {
            m_outcome.notRun = true;
            m_state.AppendSummary(Formatted(IDS_SELF_TESTS_NOT_RUN, ran.Text()));
            return;
        }
        if (offline && wasUp)
            WaitForLink();
        bool anyFailed = false;
        for (DiagTest test : kDiagTests) {
            const auto& row = m_plan.tests.Row(RowOf(test));
            if (!Chosen(test) || !row.selfTest || !Allowed(row.offline))
                continue;
            // A result of 0 is a pass, any other number a failure.
            const bool passed = results.results[*row.selfTest] == 0;
            anyFailed = anyFailed || !passed;
            if (test == DiagTest::kLink) {
                m_linkTestResult = passed; // counted with the carrier in the link test
                continue;
            }
            Count(test, passed);
            if (!passed)
                Fail(FailTextOf(test));
        }
        for (size_t i = 0; i < m_others.size(); ++i) {
            const size_t index = m_plan.tests.otherTests[i];
            if (!Allowed(m_plan.tests.offer.selfTests[index].offline))
                continue;
            const bool passed = results.results[index] == 0;
            anyFailed = anyFailed || !passed;
            ++(passed ? m_others[i].pass : m_others[i].fail);
            m_state.OtherCounted(i, m_others[i]);
            Step();
            if (!passed)
                Fail(Formatted(IDS_OTHER_TEST_FAILED, m_others[i].name));
        }
        // One look at the counters covers the whole request, as the driver ran its tests together
        // and growth cannot be tied to one of them.
        if (anyFailed)
            NameGrown(before, statistics.Read(), "self-tests");
    }

    void LoopbackByFeature() {
        m_state.ShowProgress(kLoopbackProgress);
        lh::DriverStatistics statistics(m_kernel, m_plan.interface);
        const auto before = statistics.Read();
        bool passed = false;
        // Two answers come back: ran says whether the test could be carried out, passed how it
        // ended. A test that could not run is neither a pass nor a failure.
        const hardware::Outcome ran = m_actions.Loopback(m_plan.interface, passed);
        if (!ran) {
            m_outcome.notRun = true;
            m_state.AppendSummary(Formatted(IDS_LOOPBACK_NOT_RUN, ran.Text()));
            return;
        }
        Count(DiagTest::kLoopback, passed);
        if (!passed) {
            Fail(FailTextOf(DiagTest::kLoopback));
            NameGrown(before, statistics.Read(), "loopback test");
        }
    }

    void LinkTest() {
        m_state.ShowProgress(kLinkProgress);
        const auto facts = lh::ReadLinkFacts(m_kernel, m_plan.interface);
        OutputDebugStringA("**Get Link result**\n");
        // A stop that arrives during the reading leaves the link test uncounted and the outcome's
        // earlier link facts in place.
        if (Stopped())
            return;
        m_outcome.link = facts ? lh::LinkFactsText(*facts) : "gone";
        // Without a link self-test in this cycle the carrier alone decides. With one, both must be
        // good: a carrier with a failed self-test is a failure, and so is an interface that is
        // gone.
        const bool passed = facts && facts->carrier && m_linkTestResult.value_or(true);
        // Overwritten by each link test, so the last one decides, whereas failures add up over all
        // cycles. A bad link does not add to failures.
        m_outcome.cableProblem = !passed;
        Count(DiagTest::kLink, passed);
    }

    bool LinkUp() {
        const auto facts = lh::ReadLinkFacts(m_kernel, m_plan.interface);
        return facts && facts->carrier;
    }

    // After an offline test the link negotiates again; the link test must not find it between.
    void WaitForLink() {
        // Ends early when the link is back or a stop is requested. Only the sleeps are counted, so
        // the time spent reading the link comes on top.
        for (DWORD waited = 0; waited < kLinkReturnMs && !Stopped() && !LinkUp();
             waited += kLinkPollMs)
            Sleep(kLinkPollMs);
    }

    void NameGrown(const std::vector<lh::NamedCounter>& before,
                   const std::vector<lh::NamedCounter>& after, const char* during) {
        const auto grown = lh::TroubleCountersGrown(before, after);
        if (!grown.empty())
            m_state.AppendSummary(Formatted(IDS_GREW_DURING, Joined(grown), during));
    }

    static UINT FailTextOf(DiagTest test) { return kFailTexts[DiagTestIndex(test)]; }

    void Fail(UINT textId) { Fail(framework::LoadString(textId)); }
    // Used for the driver's other tests as well, so they weigh in the verdict like the register,
    // EEPROM and loopback tests.
    void Fail(const std::string& text) {
        m_state.AppendSummary(text);
        ++m_outcome.failures;
    }

    void EndOfRun() {
        // No driver to reload: the adapter's configuration was kept around each offline test.
        m_state.ShowProgress(kRestoreProgress);
        // Precedes the verdict lines, as RunEnding's contract asks: the controls are given back
        // first.
        m_state.RunEnding();
        OutputDebugStringA("Leave HostDiagThread****************************\n");
        // Cleared before EndBusy, so that the pointer no longer stands for this run once the busy
        // mark is gone.
        m_state.m_pThread = nullptr;
        if (m_outcome.cableProblem)
            m_state.AppendSummary(framework::LoadString(IDS_CABLE_PROBLEM));
        const int failures = m_outcome.failures;
        // A test that could not run withholds the "no errors" verdict, but does not hide failures:
        // notRun with 0 failures gives IDS_NOT_EVERY_TEST_RAN, with 1 IDS_ONE_ERROR and with 2
        // IDS_ERRORS.
        if (m_outcome.notRun && failures == 0)
            m_state.AppendSummary(framework::LoadString(IDS_NOT_EVERY_TEST_RAN));
        else
            m_state.AppendSummary(framework::LoadString(failures == 0   ? IDS_NO_ERRORS
                                                        : failures == 1 ? IDS_ONE_ERROR
                                                                        : IDS_ERRORS));
        m_state.EndBusy();
    }

    CDiagRunState& m_state;
    const HostDiagPlan& m_plan;
    lh::KernelRequests& m_kernel;
    lh::HostTestActions& m_actions;
    std::vector<OtherTestCount> m_others;
    DiagOutcome m_outcome;
    std::optional<bool> m_linkTestResult;
    int m_done = 0;
    int m_chosen = 0;
};

// Calls use with this system's kernel requests and the privileged steps as this process may take
// them.
template <class Use> auto WithSystemActions(Use&& use) {
    // Both objects live until use returns, so use must not keep the context. The kernel requests
    // are made first because the actions work through them.
    const auto kernel = lh::SystemKernelRequests();
    lh::HostTestActions actions(*kernel, lh::MayChangeInterfaces());
    return use(HostDiagContext{*kernel, actions});
}

} // namespace

// All three must hold: the adapter lacks the PCI flag, the host's hardware is the chosen one, and
// the adapter has an interface name to address it by.
bool IsHostTestAdapter(const CNdisAdaper& adapter) {
    return !(adapter.m_byFlags & ADAPTER_FLAG_PCI) && hardware::HostChosen() &&
           !InterfaceName(adapter).empty();
}

bool HostDiagPlan::Runnable(DiagTest test) const {
    return tests.Row(RowOf(test)).runnable;
}

const std::string& HostDiagPlan::WhyNot(DiagTest test) const {
    return tests.Row(RowOf(test)).why;
}

// Lists what would go offline whether or not the user has agreed, so it can serve to ask for the
// agreement. The four tests count when selected and runnable, the driver's other tests regardless
// of any selection. An offline row without a self-test is named as the kernel's loopback.
std::vector<std::string> HostDiagPlan::OfflineChosen(const CDiagRunState& state) const {
    std::vector<std::string> names;
    for (DiagTest test : kDiagTests) {
        const auto& plan = tests.Row(RowOf(test));
        if (state.Selected(test) && plan.runnable && plan.offline)
            names.push_back(plan.selfTest ? tests.offer.selfTests[*plan.selfTest].name
                                          : std::string("loopback (kernel feature)"));
    }
    for (size_t index : tests.otherTests)
        if (tests.offer.selfTests[index].offline)
            names.push_back(tests.offer.selfTests[index].name);
    return names;
}

// Without a plan, why carries the reason: set here when the adapter has no interface name, and
// otherwise handed to ReadDriverOffer to fill.
std::optional<HostDiagPlan> PlanHostDiag(const CNdisAdaper& adapter, std::string& why) {
    const std::string interface = InterfaceName(adapter);
    if (interface.empty()) {
        why = "it is no adapter of this machine";
        return std::nullopt;
    }
    const auto kernel = lh::SystemKernelRequests();
    auto offer = lh::ReadDriverOffer(*kernel, interface, why);
    if (!offer)
        return std::nullopt;
    return HostDiagPlan{interface, lh::PlanHostTests(std::move(*offer), interface)};
}

// Blocks the calling thread until the run is over; the caller supplies the kernel requests and
// actions.
DiagOutcome RunHostDiag(CDiagRunState& state, const HostDiagPlan& plan, HostDiagContext context) {
    return HostDiagRun(state, plan, context).Run();
}

DiagOutcome RunHostDiag(CDiagRunState& state, const HostDiagPlan& plan) {
    return WithSystemActions(
        [&](HostDiagContext context) { return RunHostDiag(state, plan, context); });
}

std::unique_ptr<std::thread> StartHostDiagThread(CDiagRunState& state, HostDiagPlan plan) {
    // The thread outlives this call, so the plan is moved into the lambda. The state is captured
    // by reference and must last until the thread ends. The outcome is dropped here, so what the
    // run found reaches the user through the state's calls.
    return StartDiagThread(state, [&state, plan = std::move(plan)] { RunHostDiag(state, plan); });
}

// Needs neither a plan nor a run state: it is a single action on the named interface, whose result
// goes straight back to the caller.
hardware::Outcome RunCableTest(const std::string& interface, std::vector<lh::CablePair>& pairs) {
    return WithSystemActions(
        [&](HostDiagContext context) { return context.actions.CableTest(interface, pairs); });
}

hardware::Outcome IdentifyAdapter(const std::string& interface, unsigned seconds) {
    return WithSystemActions(
        [&](HostDiagContext context) { return context.actions.Identify(interface, seconds); });
}

std::string CablePairText(const lh::CablePair& pair) {
    std::string text = std::string("Pair ") + pair.pair + ": " + lh::CableStateName(pair.state);
    // The distance is added where the pair has one. Dividing by 100.0 keeps the centimetres: 1250
    // becomes "12.50 m".
    if (pair.faultCentimetres) {
        char metres[32];
        std::snprintf(metres, sizeof metres, "%.2f", *pair.faultCentimetres / 100.0);
        text += std::string(", fault at ") + metres + " m";
    }
    return text;
}

std::string NetworkUseOf(const std::string& interface) {
    const auto addresses = lh::AddressesOf(interface);
    const size_t addressCount = addresses.ipv4.size() + addresses.ipv6.size();
    const auto kernel = lh::SystemKernelRequests();
    // Stays 0 when the interface has no index or its snapshot cannot be read, so the sentence then
    // speaks of 0 routes.
    size_t routes = 0;
    if (const auto index = lh::InterfaceIndexOf(*kernel, interface)) {
        lh::InterfaceSnapshot snapshot;
        if (lh::ReadInterfaceSnapshot(*kernel, *index, snapshot) == 0)
            routes = snapshot.routes.size();
    }
    const auto plural = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // The verb follows the sum of both counts: 1 address and 0 routes "uses", 1 address and 1
    // route "use", and so does 0 of each.
    return plural(addressCount, "address", "addresses") + " and " +
           plural(routes, "route", "routes") + (addressCount + routes == 1 ? " uses " : " use ") +
           interface;
}

} // namespace core
