// The PCI identity of a supported adapter, from the configuration copy the document keeps:
// the seven rows of the Details dialog, shared with probix show.
#pragma once

#include "platform/win_types.h"

#include <string>
#include <vector>

namespace core {

struct DetailsRow {
    std::string item;
    std::string value;
};

// config: the 272-byte block, a 16-byte request header and then configuration space.
std::vector<DetailsRow> DeviceDetailsRows(const BYTE* config);

} // namespace core
