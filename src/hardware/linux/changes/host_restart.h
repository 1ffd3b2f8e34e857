// A host interface's advanced properties given to the device by the restart that follows a
// change of properties, and the repair of a change that was killed.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/outcome.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace hardware::linuxhost {

// Gives the running device the values set in its driver key and not yet applied (those that
// differ from what the key says is in effect), where they differ from what the device holds now;
// nothing else, and nothing at all when it holds them already. Changes are made live; only one
// the driver takes only while down takes the interface down, and what the down destroys comes
// back. An interface that was down stays down. All or nothing: every value is read back, and
// when one was refused or did not take, everything is put back. Either way the key then holds
// what the device holds. One change at a time per interface; a journal in the machine folder
// lets the next program finish a change that was killed. A failure says what: the right
// missing, the driver's refusal, the value that did not take.
// Values asked of a device by property name, as its driver key writes them; nothing for a value
// taken out of the key (an optional property's "not present").
using AskedValues = std::map<std::string, std::optional<std::string>>;

// Without the CAP_NET_ADMIN right, a change the device does not hold already is asked of
// privileged (when there is one): the interface and the values, by property name.
using PrivilegedChange =
    std::function<Outcome(const std::string& interface, const AskedValues& values)>;
Outcome RestartWithDriverKey(KernelRequests& kernel, const std::string& interface,
                             const std::string& keyPath, const PrivilegedChange& privileged = {});

// Gives the running interface the asked values (by property name, as its driver key writes
// them) by the same rules, without the key's pending values; keyPath may be empty, and then no
// key is kept: the privileged helper changes the device alone. A name that is no property of the
// device, or a value it does not take, changes nothing.
Outcome ChangeInterface(KernelRequests& kernel, const std::string& interface,
                        const AskedValues& asked, const std::string& keyPath);

// Puts back each interface that a change no longer running (its program killed) left in the
// journal: the values it held, up if it was up, its addresses and routes, key = device. Fails
// naming what could not be put back.
Outcome RepairAbandonedChanges(KernelRequests& kernel);

} // namespace hardware::linuxhost
