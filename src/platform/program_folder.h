// Where the running program's file is: the built or installed programs stand together there.
#pragma once

#include <filesystem>

namespace platform {

// The folder of the running executable; empty when the system does not say.
std::filesystem::path ProgramFolder();

} // namespace platform
