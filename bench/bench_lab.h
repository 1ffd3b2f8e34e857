// The default lab grown to many controllers, for figures that must stay linear in their number.
#pragma once

namespace benchsupport {

// Adds copies of the lab's first VNL4420 until the programs list adapters adapters (the PCI
// network devices that are not hidden), each copy with its own PCI slot, I/O range, MAC and
// driver key. Call on an installed machine folder; returns false when it cannot.
bool GrowLabTo(int adapters);

} // namespace benchsupport
