// What a user-space driver gives the platform: device objects that answer I/O controls and
// reads and writes. Drivers register under their service names; a device exists only while
// its driver's service runs.
#pragma once

#include "platform/win_types.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct OVERLAPPED;

namespace platform {

class EventObject;

// One read or write as a driver sees it: a buffer that stays valid until Complete.
class IoRequest {
public:
    IoRequest(BYTE* buffer, DWORD length, OVERLAPPED* overlapped,
              std::shared_ptr<EventObject> event);

    BYTE* Buffer() const { return m_buffer; }
    DWORD Length() const { return m_length; }
    // Ends the request once (later calls do nothing): records the result in the caller's
    // OVERLAPPED record and signals its event. Safe from any thread.
    void Complete(DWORD error, DWORD bytes);

    bool Done();
    OVERLAPPED* Overlapped() const { return m_overlapped; }
    // Waits until the request has ended; returns its error and byte count.
    void WaitDone(DWORD& error, DWORD& bytes);
    void Result(DWORD& error, DWORD& bytes);

private:
    BYTE* const m_buffer;
    const DWORD m_length;
    OVERLAPPED* const m_overlapped;
    std::shared_ptr<EventObject> m_event;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    DWORD m_error = ERROR_SUCCESS;
    DWORD m_bytes = 0;
};

class DeviceObject {
public:
    virtual ~DeviceObject() = default;
    // A synchronous I/O control. input and output may be one buffer; a driver reads all of its
    // input before it writes output, and never beyond either size.
    virtual DWORD IoControl(DWORD code, const BYTE* input, DWORD inputSize, BYTE* output,
                            DWORD outputSize, DWORD& returned) = 0;
    // Starts a read or a write; the device completes the request now or later.
    virtual void StartRead(const std::shared_ptr<IoRequest>& request) {
        request->Complete(ERROR_INVALID_FUNCTION, 0);
    }
    virtual void StartWrite(const std::shared_ptr<IoRequest>& request) {
        request->Complete(ERROR_INVALID_FUNCTION, 0);
    }
    // Drops a pending request; the platform then completes it with ERROR_OPERATION_ABORTED.
    virtual void Cancel(const std::shared_ptr<IoRequest>&) {}
    // The handle that opened this device object closed.
    virtual void Closed() {}
};

class KernelDriver {
public:
    virtual ~KernelDriver() = default;
    // A new device object for "\\.\name" (one per open), or null when the driver has none.
    virtual std::shared_ptr<DeviceObject> Open(std::string_view name) = 0;
    // False for a name that is none of the driver's devices, whatever the hardware: an open is
    // then not asked of it, nor is its service's state looked at.
    virtual bool MayName(std::string_view name) const = 0;
};

using KernelDriverFactory = std::function<std::shared_ptr<KernelDriver>()>;

// Registers the driver loaded when the named service starts. A process creates its instance
// of the driver on the first open after each start of the service.
void RegisterKernelDriver(const std::string& serviceName, KernelDriverFactory factory);

} // namespace platform
