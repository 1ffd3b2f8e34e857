#include "hardware/linux/host_restart.h"

#include "hardware/linux/address_announcement.h"
#include "hardware/linux/change_journal.h"
#include "hardware/linux/device_settings.h"
#include "hardware/linux/host_param_store.h"
#include "hardware/linux/host_params.h"
#include "hardware/linux/interface_lock.h"
#include "hardware/linux/route_message.h"
#include "hardware/registry_reader.h"

#include "platform/last_error.h"

#include <linux/capability.h>
#include <linux/rtnetlink.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace hardware::linuxhost {
namespace {

bool Store(const DeviceSettings& device, const std::string& keyPath, UnappliedValues unapplied,
           std::string& error) {
    if (keyPath.empty())
        return true; // a change of the device alone (the privileged helper's)
    std::set<std::string> kept;
    if (device.wolWithheld)
        kept.insert("WakeOnLan");
    return StoreHostParams(keyPath, DescribeHostParams(device), kept, unapplied, error);
}

int SetUp(KernelRequests& kernel, const std::string& interface, bool up, std::string& refusal) {
    RouteMessage request(RTM_NEWLINK, interface);
    request.SetUp(up);
    return ChangeRoute(kernel, request.Bytes(), refusal);
}

// The key set to what the device holds after a change: ERROR_SUCCESS, or the write's fault with
// its detail recorded.
DWORD StoreInEffect(const DeviceSettings& device, const std::string& keyPath) {
    std::string error;
    if (Store(device, keyPath, UnappliedValues::Replace, error))
        return ERROR_SUCCESS;
    platform::SetErrorDetail(ERROR_WRITE_FAULT, error);
    return ERROR_WRITE_FAULT;
}

// Ends a restart that changed nothing in the end: the key is set back to what the device holds.
DWORD Refused(KernelRequests& kernel, const std::string& interface, const std::string& keyPath,
              DWORD error, std::string why) {
    std::string unstored;
    if (!Store(ReadDeviceSettings(kernel, interface), keyPath, UnappliedValues::Replace, unstored))
        why += "; " + unstored;
    platform::SetErrorDetail(error, why);
    return error;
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
            value != KeyText(keyPath + "\\Ndi\\params\\" + param.name, "InEffect"))
            pending[param.name] = std::move(value);
    return pending;
}

// What the asked values (by property name) ask of the device as it is.
struct AskedChange {
    std::vector<HostParam> named; // the device's properties they name
    DeviceSettings wanted;        // the device with them taken
};

// The change the asked values make; nothing, with why, when a name is no property of the device
// or a value is refused.
std::optional<AskedChange> PlanChange(const DeviceSettings& current, const AskedValues& asked,
                                      std::string& why) {
    AskedChange change{{}, current};
    std::vector<HostParam> params = DescribeHostParams(current);
    for (const auto& setting : asked) {
        const std::string& name = setting.first;
        const auto param = std::find_if(params.begin(), params.end(),
                                        [&](const HostParam& p) { return p.name == name; });
        if (param == params.end()) {
            why = name + ": no such property";
            return std::nullopt;
        }
        if (!param->Take(setting.second, change.wanted, why))
            return std::nullopt;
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

    int operator()(const std::function<int()>& change) {
        if (!m_record.wasUp)
            return change(); // a down interface takes it as it is
        InterfaceSnapshot snapshot;
        if (const int error = ReadInterfaceSnapshot(m_kernel, m_record.index, snapshot)) {
            m_problems += "its addresses and routes could not be read to keep them: " +
                          std::string(std::strerror(error));
            return EBUSY;
        }
        m_record.goingDown = true;
        m_record.snapshot = snapshot;
        if (m_journal.Write(m_record) != ERROR_SUCCESS)
            return EBUSY;
        std::string refusal;
        if (const int error = SetUp(m_kernel, m_interface, false, refusal))
            return error;
        const int result = change();
        if (const int error = SetUp(m_kernel, m_interface, true, refusal))
            m_problems += "it could not be brought up again: " +
                          (refusal.empty() ? std::string(std::strerror(error)) : refusal);
        if (std::string lost = RestoreInterfaceSnapshot(m_kernel, snapshot); !lost.empty())
            m_problems += (m_problems.empty() ? "" : "; ") + lost;
        return result;
    }

    // What went wrong around the downs, empty when nothing did.
    const std::string& Problems() const { return m_problems; }

private:
    KernelRequests& m_kernel;
    const std::string& m_interface;
    ChangeRecord& m_record;
    ChangeJournal& m_journal;
    std::string m_problems;
};

std::string NeedsTheRight(const std::string& interface) {
    return "changing " + interface +
           " needs the CAP_NET_ADMIN right (run as root); nothing changed";
}

std::string Because(int error, const std::string& interface, const std::string& why) {
    return error == EPERM || error == EACCES ? NeedsTheRight(interface) : why;
}

// Whether this process may change interfaces: asked before a journal is written for a change the
// kernel would refuse anyway.
bool MayChangeInterfaces() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return true; // the kernel will say
    return (data[CAP_NET_ADMIN / 32].effective >> (CAP_NET_ADMIN % 32)) & 1;
}

} // namespace

bool RefreshHostParams(KernelRequests& kernel, const std::string& interface,
                       const std::string& keyPath, std::string& error) {
    return Store(ReadDeviceSettings(kernel, interface), keyPath, UnappliedValues::Keep, error);
}

DWORD ChangeInterface(KernelRequests& kernel, const std::string& interface,
                      const AskedValues& asked, const std::string& keyPath) {
    // A change killed earlier is finished first, so that this one starts from a whole device.
    RepairAbandonedChanges(kernel);
    const auto index = InterfaceIndexOf(kernel, interface);
    if (!index) {
        platform::SetErrorDetail(ERROR_FILE_NOT_FOUND, interface + " is not there any more");
        return ERROR_FILE_NOT_FOUND;
    }
    const InterfaceLock lock(*index);
    if (lock.Status() != ERROR_SUCCESS)
        return Refused(kernel, interface, keyPath, lock.Status(),
                       interface + ": " + lock.Problem());
    // Read under the lock: another change may have ended meanwhile.
    const DeviceSettings current = ReadDeviceSettings(kernel, interface);
    std::string error;
    const auto change = PlanChange(current, asked, error);
    if (!change)
        return Refused(kernel, interface, keyPath, ERROR_INVALID_PARAMETER,
                       interface + " was not changed: " + error);
    if (HoldsAlready(current, *change))
        return StoreInEffect(current, keyPath);
    const std::vector<HostParam>& named = change->named;
    const DeviceSettings& wanted = change->wanted;
    if (!MayChangeInterfaces())
        return Refused(kernel, interface, keyPath, ERROR_ACCESS_DENIED, NeedsTheRight(interface));
    ChangeRecord record{
        interface, current.linkLayer->index, keyPath, current.linkLayer->up, Values(current), false,
        {}};
    const auto journal = ChangeJournal::Begin(record.index, error);
    if (!journal || journal->Write(record) != ERROR_SUCCESS)
        return Refused(kernel, interface, keyPath, ERROR_WRITE_FAULT,
                       interface + " was not changed: " +
                           (journal ? platform::DescribeError(ERROR_WRITE_FAULT) : error));
    DownForChange down(kernel, interface, record, *journal);
    std::string why;
    const int refused =
        ApplyDeviceSettings(kernel, interface, current, wanted, std::ref(down), why);
    // The journal goes only once the key holds what the device holds: a program killed before
    // that leaves it for the next one to finish.
    const auto ended = [&](DWORD result) {
        journal->Remove();
        return result;
    };
    if (refused != 0) {
        if (!down.Problems().empty())
            why += "; " + down.Problems();
        return ended(Refused(kernel, interface, keyPath, platform::ErrorFromErrno(refused),
                             Because(refused, interface, why)));
    }
    // The neighbours hear of a new address at once: until they do, what they send is lost.
    if (current.linkLayer->up && wanted.linkLayer &&
        wanted.linkLayer->address != current.linkLayer->address)
        AnnounceStationAddress(interface, wanted.linkLayer->address);
    const DeviceSettings now = ReadDeviceSettings(kernel, interface);
    if (std::string differences = NotInEffect(named, now, wanted); !differences.empty()) {
        if (std::string lost =
                RestoreDeviceSettings(kernel, interface, current, wanted, std::ref(down));
            !lost.empty())
            differences += "; " + lost;
        return ended(Refused(kernel, interface, keyPath, ERROR_INVALID_PARAMETER,
                             interface + " was put back as it was: " + differences));
    }
    if (const DWORD stored = StoreInEffect(now, keyPath); stored != ERROR_SUCCESS)
        return ended(stored);

    if (!down.Problems().empty()) {
        platform::SetErrorDetail(ERROR_GEN_FAILURE,
                                 "the new values are in effect, but taking " + interface +
                                     " down for them went wrong: " + down.Problems());
        return ended(ERROR_GEN_FAILURE);
    }
    return ended(ERROR_SUCCESS);
}

namespace {

// The asked values given to the device: by this process when it may, else by the privileged
// helper.
DWORD ChangeAsked(KernelRequests& kernel, const std::string& interface, const AskedValues& asked,
                  const std::string& keyPath, const PrivilegedChange& privileged) {
    if (MayChangeInterfaces() || !privileged)
        return ChangeInterface(kernel, interface, asked, keyPath);
    // Without the right, a change the device does not hold already is asked of the privileged
    // helper, which takes its own lock: none is held here meanwhile.
    const DeviceSettings current = ReadDeviceSettings(kernel, interface);
    std::string why;
    const auto change = PlanChange(current, asked, why);
    if (!change)
        return Refused(kernel, interface, keyPath, ERROR_INVALID_PARAMETER,
                       interface + " was not changed: " + why);
    if (!HoldsAlready(current, *change))
        if (const DWORD refused = privileged(interface, asked, why); refused != ERROR_SUCCESS)
            return Refused(kernel, interface, keyPath, refused,
                           refused == ERROR_ACCESS_DENIED
                               ? "changing " + interface + " needs the CAP_NET_ADMIN right, and " +
                                     why + "; nothing changed"
                               : why);
    return StoreInEffect(ReadDeviceSettings(kernel, interface), keyPath);
}

} // namespace

DWORD RestartWithDriverKey(KernelRequests& kernel, const std::string& interface,
                           const std::string& keyPath, const PrivilegedChange& privileged) {
    const AskedValues asked = Pending(ReadDeviceSettings(kernel, interface), keyPath);
    const DWORD result = ChangeAsked(kernel, interface, asked, keyPath, privileged);
    // What the device took is kept for the next time it appears.
    if (std::string error;
        result == ERROR_SUCCESS && !StoreRequestedValues(keyPath, asked, error)) {
        platform::SetErrorDetail(ERROR_WRITE_FAULT, error);
        return ERROR_WRITE_FAULT;
    }
    return result;
}

std::string RepairAbandonedChanges(KernelRequests& kernel) {
    std::string problems;
    for (const auto& journal : ChangeJournal::Abandoned()) {
        ChangeRecord record;
        const std::optional<std::string> interface =
            journal->Read(record) ? InterfaceNameOf(kernel, record.index) : std::nullopt;
        // A damaged journal names nothing to put back; an interface that went has nothing left.
        if (!interface) {
            journal->Remove();
            continue;
        }
        const InterfaceLock lock(record.index);
        if (lock.Status() != ERROR_SUCCESS)
            continue; // being changed right now; its journal waits for a later start
        const DeviceSettings current = ReadDeviceSettings(kernel, *interface);
        DeviceSettings wanted = current;
        for (const auto& param : DescribeHostParams(current)) {
            const auto value = record.values.find(param.name);
            std::string why;
            if (value != record.values.end())
                param.Take(value->second, wanted, why);
        }
        ChangeRecord now = record;
        now.wasUp = current.linkLayer && current.linkLayer->up;
        DownForChange down(kernel, *interface, now, *journal);
        std::string why;
        if (ApplyDeviceSettings(kernel, *interface, current, wanted, std::ref(down), why) != 0)
            problems += (problems.empty() ? "" : "; ") + why;
        std::string refusal;
        const DeviceSettings after = ReadDeviceSettings(kernel, *interface);
        if (record.wasUp && after.linkLayer && !after.linkLayer->up &&
            SetUp(kernel, *interface, true, refusal) != 0)
            problems += (problems.empty() ? "" : "; ") + *interface + " could not be brought up";
        if (record.goingDown)
            if (std::string lost = RestoreInterfaceSnapshot(kernel, record.snapshot); !lost.empty())
                problems += (problems.empty() ? "" : "; ") + lost;
        if (!Store(ReadDeviceSettings(kernel, *interface), record.keyPath, UnappliedValues::Replace,
                   why))
            problems += (problems.empty() ? "" : "; ") + why;
        journal->Remove();
    }
    return problems;
}

} // namespace hardware::linuxhost
