// The intent of a set, written durably before the driver key takes the values asked and removed
// once the device took them or refused them. A set killed in between leaves the key holding
// values the device never took, which a later start would show as in effect and a boot's apply
// would push onto the device: the next start finds the intent with no set behind it and sets
// those values back to what the device held, so that key and device agree again.
#pragma once

#include "hardware/outcome.h"

#include <memory>
#include <string>
#include <vector>

namespace hardware::linuxhost {

class KeyIntent {
public:
    // The intent to set the named properties of the driver key at keyPath (below HKLM); nothing,
    // with the refusal, when the machine folder cannot hold it.
    static std::unique_ptr<KeyIntent>
    Begin(const std::string& keyPath, const std::vector<std::string>& names, Outcome& refusal);
    // The set ended, taken or refused: the intent goes.
    ~KeyIntent();
    KeyIntent(const KeyIntent&) = delete;
    KeyIntent& operator=(const KeyIntent&) = delete;

    // Sets back the named values of every intent no running set holds; a damaged or planted
    // intent is dropped unread.
    static Outcome RepairAbandoned();

private:
    KeyIntent(int lockFd, std::string file);
    int m_lockFd;
    std::string m_file;
};

} // namespace hardware::linuxhost
