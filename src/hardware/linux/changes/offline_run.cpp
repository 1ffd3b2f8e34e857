/*
 * Runs the caller's work on an interface between a snapshot of its state and the restoring of that
 * snapshot. The order carries the guarantee: leftovers of abandoned changes are repaired before
 * the link is read, the lock is taken before the snapshot, and the journal is written before the
 * work starts. A failure to read, lock or journal returns without running the work.
 */
#include "hardware/linux/changes/offline_run.h"

#include "hardware/linux/changes/change_journal.h"
#include "hardware/linux/changes/host_restart.h"
#include "hardware/linux/changes/interface_lock.h"
#include "hardware/linux/kernel/interface_snapshot.h"
#include "hardware/linux/kernel/route_message.h"
#include "hardware/linux/settings/device_settings.h"

#include <linux/rtnetlink.h>

#include <cstring>

namespace hardware::linuxhost {

Outcome WhileOffTheNetwork(KernelRequests& kernel, const std::string& interface,
                           const std::function<Outcome()>& work) {
    (void)RepairAbandonedChanges(kernel);
    const auto layer = ReadLinkLayer(kernel, interface);
    if (!layer)
        return Outcome::Failed(ERROR_FILE_NOT_FOUND, interface + " is not there any more");
    // Declared before the journal and so destroyed after it: the lock still covers the restore and
    // the removal of the record.
    const InterfaceLock lock(layer->index);
    if (!lock.Status())
        return lock.Status().Said(interface + ": " + lock.Status().Text());
    ChangeRecord record = RecordOf(interface, *layer);
    record.goingDown = true;
    if (const int error = ReadInterfaceSnapshot(kernel, record.index, record.snapshot))
        return Outcome::FromErrno(error, interface +
                                             " was not tested: its addresses and routes "
                                             "could not be read to keep them (" +
                                             std::strerror(error) + ")");
    std::string error;
    const auto journal = ChangeJournal::Begin(record.index, error);
    if (!journal)
        return Outcome::Failed(ERROR_WRITE_FAULT, interface + " was not tested: " + error);
    if (Outcome journaled = journal->Write(record); !journaled)
        return journaled.Said(interface + " was not tested: " + journaled.Text());
    Outcome result = work();
    // The driver brings the interface back itself after its tests; one that did not is helped.
    const auto after = ReadLinkLayer(kernel, interface);
    // An interface that was down before stays down. Raising comes before the restore below because
    // the kernel refuses routes through an interface that is down.
    if (record.wasUp && after && !after->up) {
        RouteMessage up(RTM_NEWLINK, interface);
        up.SetUp(true);
        const Outcome raised = ChangeRoute(kernel, up.Bytes());
        result.Add(raised.Said(interface + " could not be brought up again: " + raised.Text()));
    }
    result.Add(RestoreInterfaceSnapshot(kernel, record.snapshot));
    journal->Remove();
    return result;
}

} // namespace hardware::linuxhost
