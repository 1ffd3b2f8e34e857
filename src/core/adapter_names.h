// The names an adapter goes by on the command line: its index in the inventory, its Linux
// interface name and its MAC address.
#pragma once

#include "driver_channels/ndis_adapter.h"

#include <optional>
#include <string>
#include <vector>

namespace core {

// The interface a host adapter stands for ("eth0"); empty for an adapter of the lab, whose
// devices have no interface of this machine.
std::string InterfaceName(const CNdisAdaper& adapter);
// "00:1D:9A:44:20:01".
std::string MacText(const CNdisAdaper& adapter);
// "0000:02:00.0" for an adapter whose PCI function was matched to it, else empty.
std::string PciAddress(const CNdisAdaper& adapter);

// The adapter that name names: an index first, then an interface name, then a MAC address in
// any case ("00:1d:9a:44:20:01", "00-1D-...", "001D9A442001"). A MAC address that several
// adapters share (two interfaces may) names none of them; ambiguity then says which it fits.
std::optional<size_t> FindAdapter(const std::vector<CNdisAdaper*>& adapters,
                                  const std::string& name, std::string* ambiguity = nullptr);
// The names of every adapter, for a message that says which exist ("0 (eth0, 52:54:...)").
std::string AdapterNameList(const std::vector<CNdisAdaper*>& adapters);

} // namespace core
