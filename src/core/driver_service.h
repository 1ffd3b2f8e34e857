// The kernel-driver services the program loads: the diagnostic driver registered for the run
// (CTemporaryDriverService) and the protocol driver that the installation registered
// (CInstalledDriverService).
#pragma once

#include "platform/win_types.h"

#include <string>

class CDriverService {
public:
    CDriverService(const std::string& serviceName, const std::string& fileName)
        : m_strServiceName(serviceName), m_strFileName(fileName) {}
    virtual BOOL Load() { return TRUE; }
    virtual BOOL Unload() { return TRUE; }
    virtual ~CDriverService() = default;

    std::string m_strServiceName;
    std::string m_strFileName;
};

class CTemporaryDriverService : public CDriverService {
public:
    using CDriverService::CDriverService;
    // Registers the service if needed, then starts it.
    BOOL Load() override;
    // Stops the service and deletes its registration.
    BOOL Unload() override;
};

class CInstalledDriverService : public CDriverService {
public:
    using CDriverService::CDriverService;
    // Starts the service; when it cannot be opened, the last error says why.
    BOOL Load() override;
    BOOL Unload() override;
};
