// An open registry key that is closed when its holder goes, for the platform's own code and the
// plain C++ above it (the system's classes close their keys as they always have).
#pragma once

#include "platform/registry/registry.h"

#include <utility>

namespace platform {

class OpenedKey {
public:
    OpenedKey() = default;
    explicit OpenedKey(HKEY key) : m_key(key) {}
    ~OpenedKey() { Close(); }
    OpenedKey(OpenedKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    OpenedKey& operator=(OpenedKey&& other) noexcept {
        if (this != &other) {
            Close();
            m_key = std::exchange(other.m_key, nullptr);
        }
        return *this;
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    HKEY Get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }
    // Where an open call puts the new key; a key held before is closed first.
    HKEY* Receive() {
        Close();
        return &m_key;
    }
    void Close() {
        if (m_key)
            RegCloseKey(std::exchange(m_key, nullptr));
    }

private:
    HKEY m_key = nullptr;
};

} // namespace platform
