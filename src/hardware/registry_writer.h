// Writes registry values below HKLM for an installation, remembering the first failure.
#pragma once

#include "protocol/driver_key.h"

#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"
#include "platform/setup/device_installer.h"

#include <string>
#include <vector>

namespace hardware {

// Writes registry values below HKLM, remembering the first failure.
class RegistryWriter {
public:
    void Text(const std::string& key, const std::string& name, const std::string& value) {
        Set(key, name, REG_SZ, platform::TextData(value));
    }
    void Dword(const std::string& key, const std::string& name, DWORD value) {
        Set(key, name, REG_DWORD, platform::DwordData(value));
    }
    void Key(const std::string& path) { Create(path); }
    LONG Status() const { return m_status; }

private:
    void Set(const std::string& path, const std::string& name, DWORD type,
             const std::vector<BYTE>& data) {
        platform::OpenedKey key = Create(path);
        if (!key)
            return;
        m_status = RegSetValueExA(key.Get(), name.c_str(), 0, type, data.data(),
                                  static_cast<DWORD>(data.size()));
    }
    // The key, made when missing; none after a failure, this one or an earlier one.
    platform::OpenedKey Create(const std::string& path) {
        platform::OpenedKey key;
        if (m_status == ERROR_SUCCESS)
            m_status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, key.Receive(), nullptr);
        return key;
    }
    LONG m_status = ERROR_SUCCESS;
};

using protocol::driver_key::DriverKeyPath;

} // namespace hardware
