// Where the changes of live interfaces keep their files, and the lock a running change holds on
// each: a file whose lock can be taken has no running change behind it. What concerns an
// interface (its lock, its change's journal) is the machine's, in a folder only root writes,
// whatever machine folder or program changes it; what concerns a driver key (a set's intent) is
// that key's machine folder's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace hardware::linuxhost {

// The machine's folder of interface locks and journals, made by root and checked (a link, or a
// folder anyone else owns or may write, is never used); empty when it cannot be used.
std::filesystem::path InterfaceChangeFolder();
// Tests point it at a folder of their own.
void SetInterfaceChangeFolderForTests(const std::filesystem::path& folder);

// The machine folder's folder of the sets' intents (and of the journals of a change made
// without root, which cannot reach the machine's folder).
std::filesystem::path MachineFolderChangeFiles();

// The name an interface's lock and journal share: its network namespace and index
// ("net4026531840-if3"), which a rename keeps and no other living interface has.
std::string InterfaceFileName(int index);

// Opens (making it when missing) and locks the file; -1 when it cannot be opened or locked.
int LockChangeFile(const std::filesystem::path& file, int operation);

// The lines of a change file after its first, which must be firstLine; nothing when the file
// cannot be read, is larger than limit or is no such file.
std::optional<std::string> ReadChangeFile(const std::filesystem::path& file, size_t limit,
                                          const std::string& firstLine);

// Removes the file, durably: gone from the folder before the change is said to be done.
void RemoveChangeFile(const std::filesystem::path& file);

} // namespace hardware::linuxhost
