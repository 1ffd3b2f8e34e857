// Little-endian words in a request block, read and written within the block's bounds.
#pragma once

#include "platform/win_types.h"

#include <cstring>
#include <span>

namespace drivers {

inline DWORD WordAt(std::span<const BYTE> block, size_t index) {
    DWORD value = 0;
    if ((index + 1) * 4 <= block.size())
        std::memcpy(&value, block.data() + index * 4, 4);
    return value;
}

inline void PutWord(std::span<BYTE> block, size_t index, DWORD value) {
    if ((index + 1) * 4 <= block.size())
        std::memcpy(block.data() + index * 4, &value, 4);
}

} // namespace drivers
