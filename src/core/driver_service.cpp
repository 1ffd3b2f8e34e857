/*
 * Starts and stops kernel drivers through the service control manager, with a fresh manager handle
 * for each operation. The temporary service is created on loading and deleted on unloading, while
 * the installed one is opened by name and its registration left alone. In both, a service that
 * cannot be opened gives FALSE.
 */
#include "core/driver_service.h"

#include "framework/core/message_box.h"

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/services/services.h"

#include <cstdio>

namespace {

constexpr DWORD kStartWaitMs = 100;

enum class Registration { kInstalled, kForThisRun };

// The manager handle for one operation, closed when the operation ends.
class ServiceManager {
public:
    explicit ServiceManager(Registration registration = Registration::kInstalled)
        : m_handle(registration == Registration::kForThisRun
                       ? platform::OpenSCManagerForRun(SC_MANAGER_ALL_ACCESS)
                       : OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}
    ~ServiceManager() {
        if (m_handle)
            CloseServiceHandle(m_handle);
    }
    // A copy would close the same handle a second time.
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;
    SC_HANDLE Get() const { return m_handle; }

private:
    SC_HANDLE m_handle;
};

} // namespace

BOOL CTemporaryDriverService::Load() {
    // The service is registered for this run only and removed when it ends.
    ServiceManager manager(Registration::kForThisRun);
    char path[MAX_PATH];
    const int length =
        std::snprintf(path, sizeof path, "System32\\Drivers\\%s", m_strFileName.c_str());
    // snprintf returns the length the whole path needs. The folder takes 17 characters, so a file
    // name of up to 242 fits in the 260 bytes with its terminator.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        SetLastError(ERROR_INVALID_NAME); // a path that does not fit is refused, not cut short
        return FALSE;
    }
    SC_HANDLE created =
        CreateServiceA(manager.Get(), m_strServiceName.c_str(), m_strServiceName.c_str(),
                       SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                       SERVICE_ERROR_NORMAL, path, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!created) {
        // Taken at once, before another call can replace the last error.
        const DWORD error = GetLastError();
        // A registration that already exists is used as it is: the open below finds it by name,
        // just as it finds a new one.
        if (error != ERROR_SERVICE_EXISTS) {
            char text[64];
            std::snprintf(text, sizeof text, "failure: CreateService. err: %lu\n",
                          static_cast<unsigned long>(error));
            MessageBoxA(nullptr, text, "test", MB_OK);
            return FALSE;
        }
    } else {
        CloseServiceHandle(created);
    }
    SC_HANDLE service = OpenServiceA(manager.Get(), m_strServiceName.c_str(), SERVICE_ALL_ACCESS);
    if (!service)
        return FALSE;
    // The result is not looked at: starting a service that already runs fails too. TRUE therefore
    // says that the service was opened, not that it was started by this call.
    StartServiceA(service, 0, nullptr);
    CloseServiceHandle(service);
    return TRUE;
}

BOOL CTemporaryDriverService::Unload() {
    ServiceManager manager(Registration::kForThisRun);
    SC_HANDLE service = OpenServiceA(manager.Get(), m_strServiceName.c_str(), SERVICE_ALL_ACCESS);
    if (!service)
        return FALSE;
    SERVICE_STATUS status{};
    QueryServiceStatus(service, &status);
    // A stop that fails, as for a service that is not running, does not keep the registration from
    // being deleted below.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    QueryServiceStatus(service, &status);
    CloseServiceHandle(service);
    service = OpenServiceA(manager.Get(), m_strServiceName.c_str(), SERVICE_ALL_ACCESS);
    if (!service)
        return FALSE;
    DeleteService(service);
    CloseServiceHandle(service);
    return TRUE;
}

BOOL CInstalledDriverService::Load() {
    ServiceManager manager;
    // Asks for no more rights on the service than starting and querying it need.
    SC_HANDLE service =
        OpenServiceA(manager.Get(), m_strServiceName.c_str(), SERVICE_START | SERVICE_QUERY_STATUS);
    if (!service)
        return FALSE; // the last error is the open's; closing the manager leaves it

    StartServiceA(service, 0, nullptr);
    Sleep(kStartWaitMs);
    CloseServiceHandle(service);
    return TRUE;
}

BOOL CInstalledDriverService::Unload() {
    ServiceManager manager;
    SC_HANDLE service = OpenServiceA(manager.Get(), m_strServiceName.c_str(), SERVICE_STOP);
    if (!service)
        return FALSE;
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
    return TRUE;
}
