// What may be changed on an adapter, and the one way its advanced properties are changed: the
// Setting page and probix's set and apply decide and change alike.
#pragma once

#include "core/advanced_param.h"
#include "driver_channels/ndis_adapter.h"

#include "platform/win_types.h"

#include <string>
#include <vector>

namespace core {

// A VNL4420/4410 controller bound to the protocol driver: every page and test is its.
bool IsSupportedAdapter(const CNdisAdaper& adapter);

// Whether the adapter's advanced properties are described: the family's own, which the program
// knows, or those its driver describes in its key.
bool PropertiesDescribed(CNdisAdaper& adapter, HDEVINFO set);

// What a change of properties came to.
struct PropertyChange {
    bool written = false;        // the driver key holds the edited values
    bool restarted = false;      // and the device was restarted to take them
    DWORD error = ERROR_SUCCESS; // why the restart failed, where the system said
    bool Done() const { return written && restarted; }
};

// Writes the edited properties, and those alone, as one change of the driver key (values read
// earlier would undo another program's change made meanwhile, and a program killed halfway
// leaves all or nothing), then restarts the device once. The restart's own message box is kept
// quiet: the caller says why, from the result.
PropertyChange ChangeAdapterProperties(HDEVINFO set, CNdisAdaper& adapter,
                                       const std::vector<CAdvancedParam*>& edited);

// The restart alone, for values already in the key, likewise quiet.
PropertyChange RestartWithKeyValues(HDEVINFO set, CNdisAdaper& adapter);

// Whether the device's key keeps anything to give it: what a user asked of a host device; a lab
// device's key is always its driver's.
bool HasKeptProperties(CNdisAdaper& adapter);

// Gives the device what its key keeps: a host device first gets back into its key what a user
// asked of it before (a refresh since may have replaced it), then the restart. The lab's devices
// read their keys at every restart as they are.
PropertyChange ApplyKeptProperties(HDEVINFO set, CNdisAdaper& adapter, std::string& why);

} // namespace core
