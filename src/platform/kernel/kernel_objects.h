// Kernel objects behind HANDLE values: events and device files share one handle table.
#pragma once

#include "platform/win_types.h"

#include <memory>

BOOL CloseHandle(HANDLE handle);

namespace platform {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Called when the last handle to the object closes.
    virtual void OnClose() {}
};

// Handles are never reused within a process, so a handle used after close is always refused.
HANDLE InsertObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);

template <class T> std::shared_ptr<T> LookupAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

} // namespace platform
