/*
 * Keeps the process's handle table, a map from numbers to shared objects behind one mutex.
 * InsertObject gives out the number, LookupObject shares the object with its caller, and
 * CloseHandle drops the table's reference, so an object outlives its handle while a call still
 * holds it.
 */
#include "platform/kernel/kernel_objects.h"

#include "platform/last_error.h"

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct ObjectTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t next = 0x100;
};

ObjectTable& Table() {
    static ObjectTable table;
    return table;
}

} // namespace

HANDLE InsertObject(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(Table().mutex);
    const std::uintptr_t id = Table().next;
    // Only ever moves up: handles run 0x100, 0x104, 0x108, whatever was closed in between.
    Table().next += 4;
    Table().objects.emplace(id, std::move(object));
    return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
    std::lock_guard lock(Table().mutex);
    auto it = Table().objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == Table().objects.end() ? nullptr : it->second;
}

} // namespace platform

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<platform::KernelObject> object;
    {
        auto& table = platform::Table();
        std::lock_guard lock(table.mutex);
        auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it != table.objects.end()) {
            object = std::move(it->second);
            table.objects.erase(it);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Called after the table's lock is released: the mutex is not recursive, so an OnClose that
    // used a handle function would deadlock under it.
    object->OnClose();
    return TRUE;
}
