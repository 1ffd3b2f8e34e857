#include "platform/registry/registry_text.h"

#include "platform/registry/registry.h"

#include <vector>

namespace platform {

bool QueryTextValue(HKEY key, const char* name, DWORD size, std::string& text) {
    std::vector<char> buffer(size + 1, 0);
    DWORD length = size;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                         &length) != ERROR_SUCCESS)
        return false;
    buffer[length] = 0;
    text = buffer.data();
    return true;
}

} // namespace platform
