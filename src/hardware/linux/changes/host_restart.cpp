#include "hardware/linux/changes/host_restart.h"

#include "hardware/linux/changes/address_announcement.h"
#include "hardware/linux/changes/change_journal.h"
#include "hardware/linux/changes/interface_lock.h"
#include "hardware/linux/kernel/network_namespace.h"
#include "hardware/linux/kernel/process_rights.h"
#include "hardware/linux/kernel/route_message.h"
#include "hardware/linux/settings/device_settings.h"
#include "hardware/linux/settings/host_param_store.h"
#include "hardware/linux/settings/host_params.h"
#include "hardware/linux/settings/machine_settings.h"
#include "hardware/registry_reader.h"
#include "protocol/driver_key.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"

#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace hardware::linuxhost {
namespace {

namespace dk = protocol::driver_key;

Outcome SetUp(KernelRequests& kernel, const std::string& interface, bool up) {
    RouteMessage request(RTM_NEWLINK, interface);
    request.SetUp(up);
    return ChangeRoute(kernel, request.Bytes());
}

// The key set to what the device holds after a change.
Outcome StoreInEffect(const DeviceSettings& device, const std::string& keyPath) {
    const Outcome stored = StoreDeviceParams(device, keyPath, UnappliedValues::Replace);
    return stored ? stored : Outcome::Failed(ERROR_WRITE_FAULT, stored.Text());
}

// Ends a restart that changed nothing in the end: the key is set back to what the device holds.
Outcome Refused(KernelRequests& kernel, const std::string& interface, const std::string& keyPath,
                Outcome why) {
    return why.Add(StoreInEffect(ReadDeviceSettings(kernel, interface), keyPath));
}

std::map<std::string, std::string> Values(const DeviceSettings& device) {
    std::map<std::string, std::string> values;
    for (const auto& param : DescribeHostParams(device))
        values[param.name] = param.value;
    return values;
}

// The properties set in the key and not yet applied, with their values: their value differs from
// the one the key says the device held at the last refresh.
AskedValues Pending(const DeviceSettings& device, const std::string& keyPath) {
    AskedValues pending;
    for (auto& param : DescribeHostParams(device))
        if (auto value = KeyText(keyPath, param.name);
            value != KeyText(dk::ParamPath(keyPath, param.name), dk::kParamInEffect))
            pending[param.name] = std::move(value);
    return pending;
}

// What the asked values (by property name) ask of the device as it is.
struct AskedChange {
    std::vector<HostParam> named; // the device's properties they name
    DeviceSettings wanted;        // the device with them taken
};

// The change the asked values make to the interface; nothing, with the refusal, when a name is
// no property of the device or a value is refused.
std::optional<AskedChange> PlanChange(const std::string& interface, const DeviceSettings& current,
                                      const AskedValues& asked, Outcome& refusal) {
    std::string why;
    const auto refused = [&] {
        refusal = Outcome::Failed(ERROR_INVALID_PARAMETER, interface + " was not changed: " + why);
        return std::nullopt;
    };
    AskedChange change{{}, current};
    std::vector<HostParam> params = DescribeHostParams(current);
    for (const auto& setting : asked) {
        const std::string& name = setting.first;
        const auto param = std::find_if(params.begin(), params.end(),
                                        [&](const HostParam& p) { return p.name == name; });
        if (param == params.end()) {
            why = name + ": no such property";
            return refused();
        }
        if (!param->Take(setting.second, change.wanted, why))
            return refused();
        change.named.push_back(*param);
    }
    return change;
}

// The named values that the device does not hold after all, each with what it holds instead.
std::string NotInEffect(const std::vector<HostParam>& named, const DeviceSettings& now,
                        const DeviceSettings& wanted) {
    const auto held = Values(now);
    const auto asked = Values(wanted);
    std::string differences;
    for (const auto& param : named) {
        const auto it = held.find(param.name);
        const std::string want = asked.count(param.name) ? asked.at(param.name) : param.value;
        if (it != held.end() && it->second == want)
            continue;
        differences += (differences.empty() ? "" : "; ") + param.name + "=" + want +
                       " did not take: the device holds " +
                       (it == held.end() ? "no such setting any more" : it->second);
    }
    return differences;
}

// Whether the device holds every value the change names already: then nothing is sent.
bool HoldsAlready(const DeviceSettings& current, const AskedChange& change) {
    return !current.linkLayer || NotInEffect(change.named, current, change.wanted).empty();
}

// Carries out a change that the driver takes only while the interface is down: what the down
// destroys is journaled first, then put back after the up.
class DownForChange {
public:
    DownForChange(KernelRequests& kernel, const std::string& interface, ChangeRecord& record,
                  ChangeJournal& journal)
        : m_kernel(kernel), m_interface(interface), m_record(record), m_journal(journal) {}

    Outcome operator()(const std::function<Outcome()>& change) {
        if (!m_record.wasUp)
            return change(); // a down interface takes it as it is
        InterfaceSnapshot snapshot;
        if (const int error = ReadInterfaceSnapshot(m_kernel, m_record.index, snapshot)) {
            m_problems.Add(Outcome::FromErrno(
                error, "its addresses and routes could not be read to keep them: " +
                           std::string(std::strerror(error))));
            return KernelAnswer(EBUSY);
        }
        m_record.goingDown = true;
        m_record.snapshot = snapshot;
        if (Outcome journaled = m_journal.Write(m_record); !journaled)
            return journaled;
        if (Outcome down = SetUp(m_kernel, m_interface, false); !down)
            return down;
        Outcome result = change();
        const Outcome up = SetUp(m_kernel, m_interface, true);
        m_problems.Add(up.Said("it could not be brought up again: " + up.Text()));
        m_problems.Add(RestoreInterfaceSnapshot(m_kernel, snapshot));
        return result;
    }

    // What went wrong around the downs; done when nothing did.
    const Outcome& Problems() const { return m_problems; }

private:
    KernelRequests& m_kernel;
    const std::string& m_interface;
    ChangeRecord& m_record;
    ChangeJournal& m_journal;
    Outcome m_problems;
};

std::string NeedsTheRight(const std::string& interface) {
    return "changing " + interface +
           " needs the CAP_NET_ADMIN right (run as root); nothing changed";
}

// A refusal for want of a right is said as such.
Outcome Because(const Outcome& refused, const std::string& interface) {
    const int error = refused.Errno();
    return error == EPERM || error == EACCES ? refused.Said(NeedsTheRight(interface)) : refused;
}

// Where a journal's interface stands now: here and its own, elsewhere (another namespace's, whose
// own start repairs it, or another interface at its index), or gone with its namespace or itself.
enum class JournalPlace { kHere, kElsewhere, kNamespaceGone, kInterfaceGone };

JournalPlace PlaceOf(KernelRequests& kernel, const ChangeRecord& record, std::string& interface) {
    const auto here = CurrentNetworkNamespace();
    if (!here || !(*here == record.netns))
        return NetworkNamespaceLives(record.netns) == false ? JournalPlace::kNamespaceGone
                                                            : JournalPlace::kElsewhere;
    const auto name = InterfaceNameOf(kernel, record.index);
    if (!name)
        return JournalPlace::kInterfaceGone;
    interface = *name;
    const auto layer = ReadLinkLayer(kernel, interface);
    // The same name and the same card: a permanent address when both have one, else an address
    // it had before the change or was to have after it.
    const bool sameCard =
        layer && (record.permanent && layer->permanent
                      ? *record.permanent == *layer->permanent
                      : std::find(record.addresses.begin(), record.addresses.end(),
                                  layer->address) != record.addresses.end());
    return interface == record.interface && sameCard ? JournalPlace::kHere
                                                     : JournalPlace::kElsewhere;
}

} // namespace

Outcome ChangeInterface(KernelRequests& kernel, const std::string& interface,
                        const AskedValues& asked, const std::string& keyPath) {
    // A change killed earlier is finished first, so that this one starts from a whole device.
    (void)RepairAbandonedChanges(kernel);
    const auto index = InterfaceIndexOf(kernel, interface);
    if (!index)
        return Outcome::Failed(ERROR_FILE_NOT_FOUND, interface + " is not there any more");
    const InterfaceLock lock(*index);
    if (!lock.Status())
        return Refused(kernel, interface, keyPath,
                       lock.Status().Said(interface + ": " + lock.Status().Text()));
    // Read under the lock: another change may have ended meanwhile.
    const DeviceSettings current = ReadDeviceSettings(kernel, interface);
    Outcome refusal;
    const auto change = PlanChange(interface, current, asked, refusal);
    if (!change)
        return Refused(kernel, interface, keyPath, refusal);
    if (HoldsAlready(current, *change))
        return StoreInEffect(current, keyPath);
    const std::vector<HostParam>& named = change->named;
    const DeviceSettings& wanted = change->wanted;
    if (!MayChangeInterfaces())
        return Refused(kernel, interface, keyPath,
                       Outcome::Failed(ERROR_ACCESS_DENIED, NeedsTheRight(interface)));
    ChangeRecord record = RecordOf(interface, *current.linkLayer);
    record.keyPath = keyPath;
    record.values = Values(current);
    if (wanted.linkLayer && wanted.linkLayer->address != current.linkLayer->address)
        record.addresses.push_back(wanted.linkLayer->address);
    if (!keyPath.empty())
        record.folder = platform::MachineFolder().string();
    std::string error;
    const auto journal = ChangeJournal::Begin(record.index, error);
    const Outcome journaled =
        journal ? journal->Write(record) : Outcome::Failed(ERROR_WRITE_FAULT, error);
    if (!journaled)
        return Refused(kernel, interface, keyPath,
                       journaled.Said(interface + " was not changed: " + journaled.Text()));
    DownForChange down(kernel, interface, record, *journal);
    const Outcome applied = ApplyDeviceSettings(kernel, interface, current, wanted, std::ref(down));
    // The journal goes only once the key holds what the device holds: a program killed before
    // that leaves it for the next one to finish.
    const auto ended = [&](Outcome result) {
        journal->Remove();
        return result;
    };
    if (!applied) {
        Outcome refused = applied;
        refused.Add(down.Problems());
        return ended(Refused(kernel, interface, keyPath, Because(refused, interface)));
    }
    // The neighbours hear of a new address at once: until they do, what they send is lost.
    if (current.linkLayer->up && wanted.linkLayer &&
        wanted.linkLayer->address != current.linkLayer->address)
        AnnounceStationAddress(interface, wanted.linkLayer->address);
    const DeviceSettings now = ReadDeviceSettings(kernel, interface);
    if (std::string differences = NotInEffect(named, now, wanted); !differences.empty()) {
        Outcome putBack = Outcome::Failed(ERROR_INVALID_PARAMETER,
                                          interface + " was put back as it was: " + differences);
        putBack.Add(RestoreDeviceSettings(kernel, interface, current, wanted, std::ref(down)));
        return ended(Refused(kernel, interface, keyPath, putBack));
    }
    if (Outcome stored = StoreInEffect(now, keyPath); !stored)
        return ended(stored);
    if (!down.Problems())
        return ended(Outcome::Failed(ERROR_GEN_FAILURE,
                                     "the new values are in effect, but taking " + interface +
                                         " down for them went wrong: " + down.Problems().Text()));
    return ended(Outcome::Done());
}

namespace {

// The asked values given to the device: by this process when it may, else by the privileged
// helper.
Outcome ChangeAsked(KernelRequests& kernel, const std::string& interface, const AskedValues& asked,
                    const std::string& keyPath, const PrivilegedChange& privileged) {
    if (MayChangeInterfaces() || !privileged)
        return ChangeInterface(kernel, interface, asked, keyPath);
    // Without the right, a change the device does not hold already is asked of the privileged
    // helper, which takes its own lock: none is held here meanwhile.
    const DeviceSettings current = ReadDeviceSettings(kernel, interface);
    Outcome refusal;
    const auto change = PlanChange(interface, current, asked, refusal);
    if (!change)
        return Refused(kernel, interface, keyPath, refusal);
    if (!HoldsAlready(current, *change))
        if (const Outcome refused = privileged(interface, asked); !refused)
            return Refused(kernel, interface, keyPath,
                           refused.Code() == ERROR_ACCESS_DENIED
                               ? refused.Said("changing " + interface +
                                              " needs the CAP_NET_ADMIN right, and " +
                                              refused.Text() + "; nothing changed")
                               : refused);
    return StoreInEffect(ReadDeviceSettings(kernel, interface), keyPath);
}

} // namespace

Outcome RestartWithDriverKey(KernelRequests& kernel, const std::string& interface,
                             const std::string& keyPath, const PrivilegedChange& privileged) {
    const AskedValues asked = Pending(ReadDeviceSettings(kernel, interface), keyPath);
    Outcome result = ChangeAsked(kernel, interface, asked, keyPath, privileged);
    // What the device took is kept for the next time it appears.
    if (!result)
        return result;
    Outcome kept = StoreRequestedValues(keyPath, asked);
    kept.Add(RecordSettings(interface, asked)); // the machine's, for every boot and replug
    return kept ? kept : Outcome::Failed(ERROR_WRITE_FAULT, kept.Text());
}

Outcome RepairAbandonedChanges(KernelRequests& kernel) {
    Outcome problems;
    for (const auto& journal : ChangeJournal::Abandoned()) {
        ChangeRecord record;
        // A damaged journal names nothing to put back.
        if (!journal->Read(record)) {
            journal->Remove();
            continue;
        }
        std::string interface;
        const JournalPlace place = PlaceOf(kernel, record, interface);
        if (place == JournalPlace::kElsewhere)
            continue; // not this namespace's, or not the same interface: left for its own start
        if (place != JournalPlace::kHere) {
            // An interface that went has nothing left to put back; one whose namespace went
            // neither, and that is said.
            if (place == JournalPlace::kNamespaceGone)
                problems.Add(Outcome::Failed(ERROR_FILE_NOT_FOUND,
                                             "the journal of a change of " + record.interface +
                                                 " was dropped: its network namespace is gone"));
            journal->Remove();
            continue;
        }
        // Another machine folder's key is its own to bring in line at its next start.
        if (record.folder != platform::MachineFolder().string())
            record.keyPath.clear();
        const InterfaceLock lock(record.index);
        if (!lock.Status())
            continue; // being changed right now; its journal waits for a later start
        const DeviceSettings current = ReadDeviceSettings(kernel, interface);
        DeviceSettings wanted = current;
        for (const auto& param : DescribeHostParams(current)) {
            const auto value = record.values.find(param.name);
            std::string why;
            if (value != record.values.end())
                param.Take(value->second, wanted, why);
        }
        ChangeRecord now = record;
        now.wasUp = current.linkLayer && current.linkLayer->up;
        DownForChange down(kernel, interface, now, *journal);
        problems.Add(ApplyDeviceSettings(kernel, interface, current, wanted, std::ref(down)));
        const DeviceSettings after = ReadDeviceSettings(kernel, interface);
        if (record.wasUp && after.linkLayer && !after.linkLayer->up)
            if (const Outcome up = SetUp(kernel, interface, true); !up)
                problems.Add(up.Said(interface + " could not be brought up"));
        if (record.goingDown)
            problems.Add(RestoreInterfaceSnapshot(kernel, record.snapshot));
        problems.Add(StoreInEffect(ReadDeviceSettings(kernel, interface), record.keyPath));
        journal->Remove();
    }
    return problems;
}

} // namespace hardware::linuxhost
