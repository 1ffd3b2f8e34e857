// Kernel objects behind HANDLE values: events and device files share one handle table.
#pragma once

#include "platform/win_types.h"

#include <memory>
#include <type_traits>
#include <typeinfo>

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

// The object behind a handle when it is a T. Kinds of objects derive from nothing further, so
// the type is compared, not cast through: every device request looks its handle up.
template <class T> std::shared_ptr<T> LookupAs(HANDLE handle) {
    static_assert(std::is_final_v<T>, "a kind of kernel object is a final class");
    std::shared_ptr<KernelObject> object = LookupObject(handle);
    if (!object)
        return nullptr;
    const KernelObject& held = *object;
    if (typeid(held) != typeid(T))
        return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

} // namespace platform
