// Hive text is UTF-8; REGEDIT4 files of Windows tools are in the ANSI code page, Windows-1252.
// The conversions between the two, for import and export.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

bool IsValidUtf8(std::string_view text);
// The text with each byte that begins no valid UTF-8 sequence replaced by U+FFFD, for output
// that must be UTF-8 (JSON, metrics labels).
std::string RepairedUtf8(std::string_view text);
// A name (an interface's, which the kernel takes as any bytes) as UTF-8 that still tells it
// apart: each byte that begins no valid UTF-8 sequence, and the backslash itself, as "\xNN", as
// systemd writes such names. Valid UTF-8 without a backslash stays as it is.
std::string EscapedName(std::string_view name);
// The characters of UTF-8 text; a byte that begins no valid sequence stands for the character
// of its value, so that any text can be compared.
std::u32string Utf8Characters(std::string_view text);
// Every Windows-1252 byte has a character; the five unassigned bytes keep their C1 code points.
std::string Windows1252ToUtf8(std::string_view text);
// Nothing when the text is not UTF-8 or holds a character that Windows-1252 lacks.
std::optional<std::string> Utf8ToWindows1252(std::string_view text);

} // namespace platform
