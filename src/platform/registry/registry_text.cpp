#include "platform/registry/registry_text.h"

#include "platform/registry/registry.h"

#include <array>
#include <cstring>
#include <vector>

namespace platform {

bool QueryTextValue(HKEY key, const char* name, DWORD size, std::string& text) {
    // Most texts asked for are short: their room is on the stack.
    constexpr DWORD kRoomOnStack = 512;
    std::array<char, kRoomOnStack + 1> onStack;
    std::vector<char> onHeap;
    char* buffer = onStack.data();
    if (size > kRoomOnStack) {
        onHeap.resize(size + 1);
        buffer = onHeap.data();
    }
    DWORD length = size;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &length) !=
        ERROR_SUCCESS)
        return false;
    // The text ends at its first NUL, or where the data ends.
    text.assign(buffer, strnlen(buffer, length));
    return true;
}

} // namespace platform
