// `prefixctl reg import`: merges a REGEDIT4 file into the machine folder's hives. The hives
// hold UTF-8; a file of Windows tools (Windows-1252) is converted with --ansi.
#pragma once

#include <string>

namespace prefixctl {

// Checks the whole file first and writes nothing when any of it is refused.
int ImportRegFile(const std::string& path, bool ansi);

} // namespace prefixctl
