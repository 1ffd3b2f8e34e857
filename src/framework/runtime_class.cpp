/*
 * Keeps run-time classes by name behind a mutex; registering a name again overwrites its entry.
 */
#include "framework/runtime_class.h"

#include <map>
#include <mutex>

namespace framework {
namespace {

std::mutex g_mutex;
std::map<std::string, CRuntimeClass>& Classes() {
    static std::map<std::string, CRuntimeClass> classes;
    return classes;
}

} // namespace

void RegisterRuntimeClass(const CRuntimeClass& runtimeClass) {
    std::lock_guard lock(g_mutex);
    Classes()[runtimeClass.m_lpszClassName] = runtimeClass;
}

const CRuntimeClass* FromName(const std::string& name) {
    std::lock_guard lock(g_mutex);
    auto it = Classes().find(name);
    // Map entries stay in place when others are added, and none is erased here, so the pointer
    // outlives the lock.
    return it == Classes().end() ? nullptr : &it->second;
}

} // namespace framework
