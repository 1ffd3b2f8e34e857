// The INF file functions of device installation.
#pragma once

#include "platform/win_types.h"

using HINF = void*;

struct INFCONTEXT {
    PVOID Inf;
    PVOID CurrentInf;
    UINT Section;
    UINT Line;
};

constexpr DWORD INF_STYLE_OLDNT = 0x1;
constexpr DWORD INF_STYLE_WIN4 = 0x2;

// A bare file name is looked up in the machine folder's Windows\INF; a path is taken below the
// system root. Returns INVALID_HANDLE_VALUE on failure, with the wrong line in errorLine for a
// file that does not parse.
HINF SetupOpenInfFileA(LPCSTR fileName, LPCSTR infClass, DWORD infStyle, UINT* errorLine);
BOOL SetupFindFirstLineA(HINF inf, LPCSTR section, LPCSTR key, INFCONTEXT* context);
BOOL SetupFindNextLine(const INFCONTEXT* contextIn, INFCONTEXT* contextOut);
// Field 0 is the line's key (empty for a line without one).
BOOL SetupGetStringFieldA(const INFCONTEXT* context, DWORD fieldIndex, LPSTR buffer,
                          DWORD bufferSize, LPDWORD requiredSize);
void SetupCloseInfFile(HINF inf);
