/*
 * Merges a REGEDIT4 file into the registry in stages: read the bytes, bring them to UTF-8, parse
 * them into a list of changes, then apply the list. A stage that fails ends the import at once, so
 * ImportRegeditChanges is reached only when the whole text has parsed.
 */
#include "prefixctl/reg_import.h"

#include "platform/last_error.h"
#include "platform/registry/regedit_text.h"
#include "platform/registry/registry.h"
#include "platform/registry/text_encoding.h"
#include "prefixctl/tool_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace prefixctl {
namespace {

// Far above any export of a machine folder; a file that never ends (/dev/zero) stops here.
constexpr std::streamsize kMaxImportBytes = 64 << 20;

// The file's text, or an exit code with the reason reported.
int ReadImportFile(const std::string& path, std::string& text) {
    struct stat st {};
    // On Linux an ifstream can open a folder and fail only when read, which would look like an
    // empty file. A failed stat is passed over, since the open below reports the reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ReportError(ERROR_INVALID_DATA, path + " is a folder, not a REGEDIT4 file");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Saved first, before building the message can change errno.
        const int err = errno;
        return ReportError(platform::ErrorFromErrno(err),
                           "cannot read " + path + ": " + std::strerror(err));
    }
    char chunk[1 << 16];
    // The last chunk is usually short: read fails, but gcount is above zero. A file of 70000 bytes
    // gives 65536, then 4464, then 0, which ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (static_cast<std::streamsize>(text.size()) > kMaxImportBytes)
            break;
    }
    if (static_cast<std::streamsize>(text.size()) > kMaxImportBytes)
        return ReportError(ERROR_INVALID_DATA,
                           path + " is larger than " + std::to_string(kMaxImportBytes >> 20) +
                               " MiB, which no REGEDIT4 file of a machine folder is");
    return 0;
}

} // namespace

int ImportRegFile(const std::string& path, bool ansi) {
    std::string text;
    if (int refused = ReadImportFile(path, text))
        return refused;
    // The parser gets UTF-8 either way: with --ansi the text is converted, without it the bytes
    // must already be valid.
    if (ansi)
        text = platform::Windows1252ToUtf8(text);
    else if (!platform::IsValidUtf8(text))
        return ReportError(ERROR_NO_UNICODE_TRANSLATION,
                           path + " is not UTF-8 text; give --ansi for a file of Windows tools "
                                  "(Windows-1252)");
    // The whole file is read first: one that does not parse changes nothing.
    std::vector<platform::RegeditKeyChange> changes;
    std::string error;
    if (!platform::ParseRegeditChanges(text, path, changes, error))
        return ReportError(ERROR_INVALID_DATA, error);
    if (LONG status = platform::ImportRegeditChanges(changes); status != ERROR_SUCCESS)
        return ReportError(static_cast<DWORD>(status));
    return 0;
}

} // namespace prefixctl
