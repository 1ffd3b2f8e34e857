/*
 * Decides, without asking the kernel anything, which tests an adapter can run and by what means.
 * PlanHostTests goes through the table of row meanings, gives each row the first free self-test
 * whose name fits, and falls back to the loopback feature or the plain link reading where no
 * self-test does. Self-tests left over go to otherTests. The plan refers to self-tests by index
 * into its own offer, so the order of offer.selfTests must not change afterwards.
 */
#include "hardware/linux/diagnostics/host_test_plan.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace hardware::linuxhost {
namespace {

struct RowMeaning {
    HostTestRow row;
    const char* title; // as a sentence names the test
    // Lower case, because Means compares them with the lowered name; one found anywhere in it is
    // enough.
    std::vector<const char*> words;
};

const RowMeaning kMeanings[] = {
    {HostTestRow::kRegister, "register", {"register"}},
    {HostTestRow::kEeprom, "EEPROM", {"eeprom", "nvram"}},
    {HostTestRow::kLoopback, "loopback", {"loopback"}},
    {HostTestRow::kLink, "link", {"link"}},
};

bool Means(const std::string& name, const RowMeaning& meaning) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(meaning.words.begin(), meaning.words.end(),
                       [&](const char* word) { return lower.find(word) != std::string::npos; });
}

} // namespace

// Rows that cannot run are passed over, while the tests outside the rows all count as to be run.
bool HostTestPlan::AnyOffline() const {
    return std::any_of(rows.begin(), rows.end(),
                       [](const HostTestRowPlan& row) { return row.runnable && row.offline; }) ||
           std::any_of(otherTests.begin(), otherTests.end(),
                       [&](size_t test) { return offer.selfTests[test].offline; });
}

HostTestPlan PlanHostTests(DriverOffer offer, const std::string& interface) {
    HostTestPlan plan;
    // Keeps one self-test from standing for two rows. With "Register test", "Interrupt test" and
    // "Link test", the register row takes index 0, the link row takes 2, and index 1 goes to
    // otherTests.
    std::vector<bool> taken(offer.selfTests.size(), false);
    // Begins the reason given below: "the igb driver offers no EEPROM test", or "its driver offers
    // no EEPROM test" when the driver gave no name.
    const std::string driver = offer.driver.empty() ? "its" : "the " + offer.driver;
    for (const RowMeaning& meaning : kMeanings) {
        // The enum value is the index, so a new row needs kHostTestRows raised with it.
        HostTestRowPlan& row = plan.rows[static_cast<size_t>(meaning.row)];
        for (size_t i = 0; i < offer.selfTests.size() && !row.selfTest; ++i)
            if (!taken[i] && Means(offer.selfTests[i].name, meaning)) {
                taken[i] = true;
                row.selfTest = i;
                row.offline = offer.selfTests[i].offline;
            }
        row.runnable = row.selfTest.has_value();
        if (row.runnable)
            continue;
        if (meaning.row == HostTestRow::kLink) {
            row.runnable = true; // the carrier, speed and duplex tell the link of any interface
        } else if (meaning.row == HostTestRow::kLoopback && offer.loopbackFeature) {
            row.runnable = row.loopbackFeature = true;
            row.offline = true; // frames go back to the interface instead of the wire
        } else {
            row.why = driver + " driver offers no " + meaning.title + " test";
            if (meaning.row == HostTestRow::kLoopback)
                row.why += ", and its loopback feature cannot be switched";
        }
    }
    for (size_t i = 0; i < offer.selfTests.size(); ++i)
        if (!taken[i])
            plan.otherTests.push_back(i);
    plan.cable = offer.phy;
    if (!plan.cable)
        plan.cableWhy = interface + " has no PHY that the kernel could run a cable test on";
    plan.identify = offer.hardware;
    if (!plan.identify)
        plan.identifyWhy = interface + " is a virtual interface: it has no port to blink";
    // Moved last, since everything above still reads the offer; the indices stay valid in the
    // moved vector.
    plan.offer = std::move(offer);
    return plan;
}

} // namespace hardware::linuxhost
