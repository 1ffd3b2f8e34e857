// Where the changes of live interfaces keep their files in the machine folder, and the lock a
// running change holds on each: a file whose lock can be taken has no running change behind it.
#pragma once

#include <filesystem>

namespace hardware::linuxhost {

// The machine folder's folder of change journals and intents.
std::filesystem::path ChangeFilesFolder();

// Opens (making it when missing) and locks the file; -1 when it cannot be opened or locked.
int LockChangeFile(const std::filesystem::path& file, int operation);

// Removes the file, durably: gone from the folder before the change is said to be done.
void RemoveChangeFile(const std::filesystem::path& file);

} // namespace hardware::linuxhost
