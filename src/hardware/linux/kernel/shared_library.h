// A C library opened when first needed rather than at program start: the lab never needs what
// only the real host reads, and every program would pay for loading it.
#pragma once

#include <string>

namespace hardware::linuxhost {

class SharedLibrary {
public:
    // Opens the library by its file name ("libkmod.so.2"); Loaded() says whether it was there.
    explicit SharedLibrary(const std::string& soname);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }

    // Sets function to the library's symbol of that name; false when it lacks it.
    template <typename Function> bool Bind(const char* name, Function*& function) const {
        function = reinterpret_cast<Function*>(Symbol(name));
        return function != nullptr;
    }

private:
    void* Symbol(const char* name) const;

    void* m_handle = nullptr;
};

} // namespace hardware::linuxhost
