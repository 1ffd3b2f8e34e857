// Reading a text value the way the system's code does: into a buffer of a given size, the text
// ending at the length returned.
#pragma once

#include "platform/registry/registry_types.h"

#include <string>

namespace platform {

// False when the value is missing or does not fit size bytes.
bool QueryTextValue(HKEY key, const char* name, DWORD size, std::string& text);

} // namespace platform
