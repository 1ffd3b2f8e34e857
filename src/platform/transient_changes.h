// Registry changes that live only while a program runs, such as a driver service registered
// for one run and removed at its end. They are written whole, but not forced to disk: a power
// cut that loses them loses nothing, for a crashed machine runs no program.
#pragma once

#include "platform/shared_file.h"

namespace platform {

// While one lives, the registry changes made on its thread are transient.
class TransientChanges {
public:
    TransientChanges();
    ~TransientChanges();
    TransientChanges(const TransientChanges&) = delete;
    TransientChanges& operator=(const TransientChanges&) = delete;
};

// How the changes made now on this thread reach the disk.
Durability CurrentDurability();

} // namespace platform
