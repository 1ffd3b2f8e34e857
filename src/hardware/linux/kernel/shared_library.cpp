/*
 * Loads a library for the object's lifetime; a failed load leaves a null handle, for which Symbol
 * returns null, and symbols must not be used after destruction.
 */
#include "hardware/linux/kernel/shared_library.h"

#include <dlfcn.h>

namespace hardware::linuxhost {

SharedLibrary::SharedLibrary(const std::string& soname)
    : m_handle(::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (m_handle)
        ::dlclose(m_handle);
}

void* SharedLibrary::Symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace hardware::linuxhost
