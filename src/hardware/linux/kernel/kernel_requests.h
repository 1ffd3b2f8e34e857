// The one place where the host's device settings meet the kernel: an ethtool command and an
// rtnetlink request, answered with the kernel's errno as it gives it. Tests put a table of
// expected requests and their answers in its place, so that refusals and their undoing are seen
// without root or a device. Above the two requests, an answer becomes an Outcome.
#pragma once

#include "hardware/outcome.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hardware::linuxhost {

class KernelRequests {
public:
    virtual ~KernelRequests() = default;

    // One ethtool command: its structure in data (the first word names the command), filled in
    // with the kernel's answer. 0, or the errno of the refusal. A link-settings request of 0
    // mask words may be answered with the masks' size alone.
    virtual int Ethtool(const std::string& interface, std::span<std::uint8_t> data) = 0;
    // One rtnetlink request message, answered with the kernel's message in reply (the link for
    // a query; every message of a dump, one after another, for a request with NLM_F_DUMP;
    // nothing for a change). 0, or the errno of the refusal with the kernel's own words in
    // refusal when it gave some.
    virtual int Route(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply,
                      std::string& refusal) = 0;
    // One cable test of the interface's PHY through the ethtool netlink family, waited for until
    // the PHY reports it complete: the attributes of its completion notice in results. 0, or the
    // errno of the refusal. A table that does not answer it has no PHY that tests cables.
    virtual int CableTest(const std::string& /*interface*/, std::vector<std::uint8_t>& results) {
        results.clear();
        return EOPNOTSUPP;
    }
    // Whether the interface's sysfs folder holds that entry ("phydev": a PHY the kernel drives;
    // "device": hardware on a bus, not a virtual interface). A table that does not answer it
    // has neither.
    virtual bool InterfaceHas(const std::string& /*interface*/, const std::string& /*entry*/) {
        return false;
    }
};

// What the kernel answered, as the hardware's outcome: done for 0, else the errno with the
// kernel's own words when it gave some, or the errno's text.
Outcome KernelAnswer(int error, const std::string& refusal = {});

// A change request, which the kernel answers with its acknowledgement alone.
Outcome ChangeRoute(KernelRequests& kernel, std::span<const std::uint8_t> request);

// The requests as this system's kernel answers them; callers on several threads take turns.
std::unique_ptr<KernelRequests> SystemKernelRequests();

} // namespace hardware::linuxhost
