// The journal of a change to a live interface, the machine's (whatever machine folder or program
// made the change; in the machine folder only for a change made without root): written durably
// before the change's first request, removed when the change is whole. A journal whose change is
// no longer running (its program was killed) tells the next program how to put the interface
// back.
#pragma once

#include "hardware/linux/kernel/interface_snapshot.h"
#include "hardware/linux/kernel/network_namespace.h"
#include "hardware/linux/settings/device_settings.h"
#include "hardware/mac_address.h"
#include "hardware/outcome.h"

#include "platform/win_types.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct ChangeRecord {
    std::string interface;
    int index = 0;
    std::string keyPath;                       // the interface's driver key, below HKLM
    bool wasUp = false;                        // up as the administrator left it
    std::map<std::string, std::string> values; // every property as the device held it before
    bool goingDown = false;                    // a down was coming: snapshot is what it destroys
    InterfaceSnapshot snapshot;
    // What names the interface beside its name and index, which another namespace or a later
    // boot gives another interface: its network namespace, its permanent address when it has
    // one, else the addresses it may have (before the change and after).
    NetworkNamespace netns;
    std::optional<MacAddress> permanent;
    std::vector<MacAddress> addresses;
    // The machine folder whose key keyPath is; another folder's start puts the device back but
    // leaves its own keys alone.
    std::string folder;
};

// The record of a change about to start on the interface as its link layer is now: what names
// it, and whether it is up.
ChangeRecord RecordOf(const std::string& interface, const LinkLayer& layer);

// One interface's journal, held by this process while the object lives, so that another program
// never takes a running change for an abandoned one.
class ChangeJournal {
public:
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // The journal of a change about to start on the interface with that index (in this network
    // namespace); nothing, with the reason in error, when no folder can hold one.
    static std::unique_ptr<ChangeJournal> Begin(int index, std::string& error);
    // The journals that changes no longer running left behind, each held now by this process.
    static std::vector<std::unique_ptr<ChangeJournal>> Abandoned();

    // Writes the record durably (on disk when it returns).
    Outcome Write(const ChangeRecord& record);
    // The record; false when the file is damaged or not a journal.
    bool Read(ChangeRecord& record) const;
    // The change is whole or undone: the journal goes.
    void Remove();

private:
    ChangeJournal(int lockFd, std::string file);
    int m_lockFd;
    std::string m_file;
};

} // namespace hardware::linuxhost
