/*
 * Carries the Win32 file calls to the devices of kernel drivers registered in this process.
 * CreateFileA finds a driver that opens the name and puts a DeviceFile around its device object
 * behind a handle. ReadFile and WriteFile make an IoRequest, keep it in the handle's read or write
 * slot and pass it to the device; Complete ends it, at once or later, by filling the OVERLAPPED
 * and setting the event. GetOverlappedResult finds the request again by its OVERLAPPED address.
 * DeviceIoControl makes no request: its outcome is final when the driver's IoControl returns.
 */
#include "platform/kernel/device_io.h"

#include "platform/kernel/kernel_driver.h"
#include "platform/last_error.h"
#include "platform/services/services.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";
constexpr size_t kMaxDeviceName = MAX_PATH;

// The instance is made on demand by OpenDevice and belongs to the service start whose run id is
// stored beside it.
struct LoadedDriver {
    KernelDriverFactory factory;
    std::string runId;
    std::shared_ptr<KernelDriver> instance;
};

struct DriverTable {
    std::mutex mutex;
    std::map<std::string, LoadedDriver> drivers; // by service name
};

// A function's static is built on first use, so drivers can be registered even from another file's
// static initialiser.
DriverTable& Drivers() {
    static DriverTable table;
    return table;
}

// An open device: the driver's device object and the one read and one write that may be
// pending on the handle.
class DeviceFile final : public KernelObject {
public:
    DeviceFile(std::shared_ptr<DeviceObject> device, bool overlapped)
        : m_device(std::move(device)), m_overlapped(overlapped) {}

    DeviceObject& Device() { return *m_device; }
    bool IsOverlapped() const { return m_overlapped; }

    BOOL Start(bool read, BYTE* buffer, DWORD size, LPDWORD transferred, OVERLAPPED* overlapped);
    BOOL Result(OVERLAPPED* overlapped, LPDWORD transferred, bool wait);
    void CancelAll();
    // Requests found pending are ended before the device is told of the close, so a thread waiting
    // on one of them wakes up.
    void OnClose() override {
        CancelAll();
        m_device->Closed();
    }

private:
    std::shared_ptr<IoRequest>& Slot(bool read) { return read ? m_read : m_write; }

    std::shared_ptr<DeviceObject> m_device;
    const bool m_overlapped;
    std::mutex m_mutex;
    std::shared_ptr<IoRequest> m_read;
    std::shared_ptr<IoRequest> m_write;
};

// The byte count is handed over on failure too; on success the last error is left as it was.
BOOL Finish(DWORD error, DWORD bytes, LPDWORD transferred) {
    if (transferred)
        *transferred = bytes;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// On an overlapped handle this returns FALSE with ERROR_IO_PENDING unless the device finished
// within the call; on any other handle it waits for the end.
BOOL DeviceFile::Start(bool read, BYTE* buffer, DWORD size, LPDWORD transferred,
                       OVERLAPPED* overlapped) {
    if ((m_overlapped && !overlapped) || (!buffer && size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<EventObject> event;
    if (overlapped && overlapped->hEvent) {
        event = LookupAs<EventObject>(overlapped->hEvent);
        if (!event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Reset before the device sees the request: a request completed inside StartRead sets the
        // event, and a later reset would wipe that out.
        event->Reset();
    }
    auto request = std::make_shared<IoRequest>(buffer, size, overlapped, event);
    {
        std::lock_guard lock(m_mutex);
        auto& slot = Slot(read);
        // A finished request stays in its slot so that Result can find it, until the next one of
        // its kind takes its place. A read and a write can be pending together, two reads cannot.
        if (slot && !slot->Done()) {
            SetLastError(ERROR_BUSY);
            return FALSE;
        }
        slot = request;
    }
    if (overlapped) {
        // Set before the device gets the request, because from then on Complete may store the
        // final status at any moment.
        overlapped->Internal = STATUS_PENDING;
        overlapped->InternalHigh = 0;
    }
    if (read)
        m_device->StartRead(request);
    else
        m_device->StartWrite(request);
    DWORD error = ERROR_SUCCESS, bytes = 0;
    if (!m_overlapped) {
        request->WaitDone(error, bytes);
        return Finish(error, bytes, transferred);
    }
    // The count is not written to transferred on this path; the caller gets it from
    // GetOverlappedResult.
    if (!request->Done()) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    request->Result(error, bytes);
    return Finish(error, bytes, transferred);
}

BOOL DeviceFile::Result(OVERLAPPED* overlapped, LPDWORD transferred, bool wait) {
    std::shared_ptr<IoRequest> request;
    {
        std::lock_guard lock(m_mutex);
        // Matching is by address, so each pending operation needs an OVERLAPPED of its own: if
        // both slots hold the same one, the write, tested last, is reported.
        for (auto* slot : {&m_read, &m_write})
            if (*slot && (*slot)->Overlapped() == overlapped)
                request = *slot;
    }
    DWORD error = ERROR_SUCCESS, bytes = 0;
    if (!request) {
        // Not an operation of this handle's: report what the record holds, as Windows does.
        if (overlapped->Internal == STATUS_PENDING) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        return Finish(static_cast<DWORD>(overlapped->Internal),
                      static_cast<DWORD>(overlapped->InternalHigh), transferred);
    }
    if (!request->Done() && !wait) {
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    // Waits with m_mutex released, since CancelAll needs that mutex to end this very request.
    request->WaitDone(error, bytes);
    return Finish(error, bytes, transferred);
}

// Collects under the lock but calls the device outside it. The device hears of the cancel first;
// Complete then ends the request whatever the device did, and has no effect if it was already
// completed.
void DeviceFile::CancelAll() {
    std::vector<std::shared_ptr<IoRequest>> pending;
    {
        std::lock_guard lock(m_mutex);
        for (auto* slot : {&m_read, &m_write})
            if (*slot && !(*slot)->Done())
                pending.push_back(*slot);
    }
    for (auto& request : pending) {
        m_device->Cancel(request);
        request->Complete(ERROR_OPERATION_ABORTED, 0);
    }
}

// Asks the drivers in order of service name, and the first to return a device wins. MayName spares
// reading the run id when a loaded instance rules the name out; a driver not yet loaded has to be
// built before it can be asked. The table's mutex is held throughout and is not recursive, so a
// factory or a driver's Open must not register drivers or open devices through here.
std::shared_ptr<DeviceObject> OpenDevice(std::string_view name) {
    std::lock_guard lock(Drivers().mutex);
    for (auto& [service, driver] : Drivers().drivers) {
        if (driver.instance && !driver.instance->MayName(name))
            continue;
        thread_local std::string runId;
        ReadServiceRunId(service, runId);
        if (runId.empty())
            continue;
        // A new start of the service loads a fresh driver.
        if (!driver.instance || driver.runId != runId) {
            // Handles opened on the earlier instance keep their device object through their own
            // shared_ptr.
            driver.instance = driver.factory();
            driver.runId = runId;
        }
        if (!driver.instance)
            continue;
        if (auto device = driver.instance->Open(name))
            return device;
    }
    return nullptr;
}

std::shared_ptr<DeviceFile> FileOf(HANDLE handle) {
    auto file = LookupAs<DeviceFile>(handle);
    if (!file)
        SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

} // namespace

// The buffer and the OVERLAPPED are kept as bare pointers, so the caller must keep both alive
// until the request ends. The event is shared, so it outlives the closing of its handle.
IoRequest::IoRequest(BYTE* buffer, DWORD length, OVERLAPPED* overlapped,
                     std::shared_ptr<EventObject> event)
    : m_buffer(buffer), m_length(length), m_overlapped(overlapped), m_event(std::move(event)) {}

// The first call wins. A driver finishing and CancelAll aborting may meet here, and the later one
// returns without touching the OVERLAPPED, which the caller may already be using again.
void IoRequest::Complete(DWORD error, DWORD bytes) {
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            return;
        m_done = true;
        m_error = error;
        m_bytes = bytes;
        if (m_overlapped) {
            m_overlapped->InternalHigh = bytes;
            m_overlapped->Internal = error;
        }
        m_ended.notify_all();
    }
    // Set only after the outcome is stored, so a thread woken by the event finds the request done.
    if (m_event)
        m_event->Set();
}

bool IoRequest::Done() {
    std::lock_guard lock(m_mutex);
    return m_done;
}

// Has no time limit: it returns only once the driver or CancelAll has called Complete.
void IoRequest::WaitDone(DWORD& error, DWORD& bytes) {
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [&] { return m_done; });
    error = m_error;
    bytes = m_bytes;
}

// Does not wait, so the values mean something only after Done has returned true.
void IoRequest::Result(DWORD& error, DWORD& bytes) {
    std::lock_guard lock(m_mutex);
    error = m_error;
    bytes = m_bytes;
}

// Registering a name again replaces its entry and drops the loaded instance; the factory first
// runs when a device is opened.
void RegisterKernelDriver(const std::string& serviceName, KernelDriverFactory factory) {
    std::lock_guard lock(Drivers().mutex);
    Drivers().drivers[serviceName] = LoadedDriver{std::move(factory), {}, nullptr};
}

} // namespace platform

using namespace platform;

HANDLE CreateFileA(LPCSTR fileName, DWORD, DWORD, void*, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // strnlen reads at most MAX_PATH characters, so an unterminated name is not followed further
    // and fails the length test below.
    const std::string_view path(fileName, strnlen(fileName, kMaxDeviceName));
    const std::string_view prefix = kDevicePrefix;
    if (path.size() >= kMaxDeviceName) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // Only existing devices can be opened: "\\.\COM1" goes on as "COM1", while the bare prefix, an
    // ordinary path or a disposition such as CREATE_NEW counts as not found.
    if (!path.starts_with(prefix) || path.size() == prefix.size() ||
        (creationDisposition != OPEN_EXISTING && creationDisposition != OPEN_ALWAYS)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto device = OpenDevice(path.substr(prefix.size()));
    if (!device) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return InsertObject(std::make_shared<DeviceFile>(
        std::move(device), (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0));
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                     LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                     OVERLAPPED* overlapped) {
    auto file = FileOf(device);
    if (!file)
        return FALSE;
    if ((!inBuffer && inBufferSize) || (!outBuffer && outBufferSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD returned = 0;
    const DWORD error =
        file->Device().IoControl(ioControlCode, static_cast<const BYTE*>(inBuffer), inBufferSize,
                                 static_cast<BYTE*>(outBuffer), outBufferSize, returned);
    if (bytesReturned)
        *bytesReturned = returned;
    // The status and count are stored before the event is set, so a waiter finds them ready;
    // ERROR_IO_PENDING is not produced by this function itself.
    if (overlapped) {
        overlapped->Internal = error;
        overlapped->InternalHigh = returned;
        if (auto event = LookupAs<EventObject>(overlapped->hEvent))
            event->Set();
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              OVERLAPPED* overlapped) {
    auto device = FileOf(file);
    return device
               ? device->Start(true, static_cast<BYTE*>(buffer), bytesToRead, bytesRead, overlapped)
               : FALSE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               OVERLAPPED* overlapped) {
    auto device = FileOf(file);
    // The driver only reads a write's buffer.
    return device ? device->Start(false, static_cast<BYTE*>(const_cast<void*>(buffer)),
                                  bytesToWrite, bytesWritten, overlapped)
                  : FALSE;
}

BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, LPDWORD bytesTransferred, BOOL wait) {
    auto device = FileOf(file);
    if (!device)
        return FALSE;
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return device->Result(overlapped, bytesTransferred, wait != FALSE);
}

BOOL CancelIo(HANDLE file) {
    auto device = FileOf(file);
    if (!device)
        return FALSE;
    // Ends the handle's pending read and write, whichever thread started them.
    device->CancelAll();
    return TRUE;
}
