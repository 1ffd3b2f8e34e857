// A file written for other programs to read (a metrics file a collector picks up): readers see
// the old file or the new one whole, never a part.
#pragma once

#include <filesystem>
#include <string>

namespace cli {

// Writes text to a new file beside file, readable by all (0644), then renames it into place.
// False, with the reason, when it could not; the old file is then left as it was.
bool PublishFile(const std::filesystem::path& file, const std::string& text, std::string& error);

} // namespace cli
