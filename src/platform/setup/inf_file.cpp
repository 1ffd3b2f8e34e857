/*
 * Opens INF files and reads their lines field by field through SetupAPI calls. SetupOpenInfFileA
 * parses the whole file into a document behind a handle, and the file is not read again. The find
 * calls fill an INFCONTEXT with the handle and the section and line indexes, and
 * SetupGetStringFieldA takes it to copy out one field. Since a context holds only indexes, each
 * use looks its line up again through the handle, which must still be open.
 */
#include "platform/setup/inf_file.h"

#include "platform/kernel/kernel_objects.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry/reg_tree.h"
#include "platform/setup/inf_text.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// 16 << 20 is 16,777,216 bytes; a file of exactly that size is still read. The limit matters
// because the text is held in memory whole.
constexpr std::uintmax_t kMaxInfSize = 16u << 20;

class InfObject final : public KernelObject {
public:
    InfDocument document;
};

std::shared_ptr<InfObject> InfOf(PVOID handle) {
    return LookupAs<InfObject>(handle);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A bare name such as "net.inf" is looked for in the INF folder in any case; a slash of either
// kind makes it a path.
std::filesystem::path LocateInf(const std::string& name) {
    if (name.find_first_of("\\/") == std::string::npos)
        return FindNoCase(WindowsFolder() / "INF", name);
    return ResolveSystemPath(name);
}

// Null for a closed handle or an index out of range. The line belongs to the document, so the
// pointer is good only while the handle stays open.
const InfLine* LineOf(const INFCONTEXT* context) {
    auto inf = context ? InfOf(context->Inf) : nullptr;
    if (!inf || context->Section >= inf->document.sections.size())
        return nullptr;
    const auto& lines = inf->document.sections[context->Section].lines;
    return context->Line < lines.size() ? &lines[context->Line] : nullptr;
}

} // namespace
} // namespace platform

using namespace platform;

HINF SetupOpenInfFileA(LPCSTR fileName, LPCSTR, DWORD, UINT* errorLine) {
    if (!fileName || !*fileName || !EnsureMachineFolder()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const auto path = LocateInf(fileName);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // If the size cannot be read, file_size returns the largest value, so that failure ends here
    // too.
    if (std::filesystem::file_size(path, ec) > kMaxInfSize) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto inf = std::make_shared<InfObject>();
    unsigned wrongLine = 0;
    if (!in || !ParseInfText(text.str(), inf->document, wrongLine)) {
        if (errorLine)
            *errorLine = wrongLine;
        SetLastErrorDetail(ERROR_BAD_SECTION_NAME_LINE,
                           path.string() + ":" + std::to_string(wrongLine) +
                               ": not a section name, key or value line");
        return INVALID_HANDLE_VALUE;
    }
    return InsertObject(std::move(inf));
}

BOOL SetupFindFirstLineA(HINF handle, LPCSTR section, LPCSTR key, INFCONTEXT* context) {
    auto inf = InfOf(handle);
    if (!inf)
        return Fail(ERROR_INVALID_HANDLE);
    if (!section || !context)
        return Fail(ERROR_INVALID_PARAMETER);
    const auto index = inf->document.IndexOf(section);
    if (!index)
        return Fail(ERROR_SECTION_NOT_FOUND);
    const auto s = static_cast<UINT>(*index);
    const auto& lines = inf->document.sections[s].lines;
    for (UINT l = 0; l < lines.size(); ++l) {
        const auto& line = lines[l];
        // Without a key the section's first line matches; with one, lines that have no key are
        // passed over.
        if (!key || (line.hasKey && NoCaseEquals(line.key, key))) {
            *context = INFCONTEXT{handle, handle, s, l};
            return TRUE;
        }
    }
    return Fail(ERROR_LINE_NOT_FOUND);
}

BOOL SetupFindNextLine(const INFCONTEXT* contextIn, INFCONTEXT* contextOut) {
    if (!contextIn || !contextOut)
        return Fail(ERROR_INVALID_PARAMETER);
    // Testing the starting line first tells a stale context from the end of the section, which is
    // ERROR_LINE_NOT_FOUND.
    if (!LineOf(contextIn))
        return Fail(ERROR_INVALID_HANDLE);
    // Working on a copy lets both arguments be the same context and leaves the output untouched on
    // failure.
    INFCONTEXT next = *contextIn;
    ++next.Line;
    if (!LineOf(&next))
        return Fail(ERROR_LINE_NOT_FOUND);
    *contextOut = next;
    return TRUE;
}

BOOL SetupGetStringFieldA(const INFCONTEXT* context, DWORD fieldIndex, LPSTR buffer,
                          DWORD bufferSize, LPDWORD requiredSize) {
    const InfLine* line = LineOf(context);
    if (!line)
        return Fail(ERROR_INVALID_HANDLE);
    // Field 0 is the key and the values count from 1: with three fields, index 3 reads fields[2]
    // and 4 is refused.
    if (fieldIndex > line->fields.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const std::string& text = fieldIndex == 0 ? line->key : line->fields[fieldIndex - 1];
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (requiredSize)
        *requiredSize = needed;
    // A null buffer is a request for the size alone and succeeds.
    if (!buffer)
        return TRUE;
    if (bufferSize < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, text.c_str(), needed);
    return TRUE;
}

void SetupCloseInfFile(HINF inf) {
    if (InfOf(inf))
        CloseHandle(inf);
}
