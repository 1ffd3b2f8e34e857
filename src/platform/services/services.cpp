#include "platform/services/services.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "platform/services/driver_use.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
constexpr size_t kMaxServiceNameLength = 256;
constexpr DWORD kReadOnlyManagerRights =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | 0x10 | 0x20000;

struct ServiceHandle {
    bool manager = false;
    std::string name;
    DWORD access = 0;
    // Whether the services the handle registers live only while programs run (beside the
    // machine's hive, never on disk); a service's handle inherits its manager's.
    bool forRun = false;
};

struct ServiceTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, ServiceHandle> handles;
    std::uintptr_t next = 0x2000;
};

ServiceTable& Table() {
    static ServiceTable table;
    return table;
}

SC_HANDLE Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

BOOL FailBool(DWORD error) {
    SetLastError(error);
    return FALSE;
}

SC_HANDLE NewHandle(ServiceHandle handle) {
    std::lock_guard lock(Table().mutex);
    std::uintptr_t id = Table().next;
    Table().next += 4;
    Table().handles.emplace(id, std::move(handle));
    return reinterpret_cast<SC_HANDLE>(id);
}

bool Lookup(SC_HANDLE handle, bool manager, ServiceHandle& out) {
    std::lock_guard lock(Table().mutex);
    auto it = Table().handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == Table().handles.end() || it->second.manager != manager)
        return false;
    out = it->second;
    return true;
}

bool ValidName(const char* name) {
    if (!name || !*name || std::strlen(name) > kMaxServiceNameLength)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

fs::path RunStateFile(const std::string& name) {
    return platform::RunFolder() / "services" / (Lower(name) + ".running");
}

// The folder of the run-state files: its lock is the services lock, and its change counter
// tells readers that a service started or stopped.
fs::path RunStateFolder() {
    return platform::RunFolder() / "services";
}

// Tells every process that a run-state file changed; call holding the services lock.
void AnnounceRunStateChange() {
    // One mapping of the counter per machine folder, kept: every start and stop announces.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::unique_ptr<platform::SharedFileWatch>> watches;
    std::lock_guard lock(mutex);
    auto& watch = watches[platform::MachineFolderName()];
    if (!watch)
        watch = std::make_unique<platform::SharedFileWatch>(RunStateFolder());
    watch->Announce();
}

// A run-state file's text (a few short lines); nothing when there is no file.
std::optional<std::string> RunStateText(const fs::path& file) {
    const int fd = platform::OpenPrivateFile(file, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    char buffer[128];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
}

std::string FirstLine(const fs::path& file) {
    const std::string text = RunStateText(file).value_or(std::string());
    return text.substr(0, text.find('\n'));
}

// Serializes start, stop, create and delete across the processes of the machine folder.
class ServicesLock {
public:
    ServicesLock() {
        // Made once; every start and stop takes the lock.
        std::error_code ec;
        if (!fs::is_directory(RunStateFolder(), ec))
            platform::MakePrivateFolders(RunStateFolder(), ec);
        m_fd = platform::OpenPrivateFile(platform::RunFolder() / "services.lock", O_RDWR | O_CREAT);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~ServicesLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ServicesLock(const ServicesLock&) = delete;
    ServicesLock& operator=(const ServicesLock&) = delete;

private:
    int m_fd = -1;
};

std::string NewRunId() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    return std::to_string(::getpid()) + "-" + std::to_string(now) + "-" + std::to_string(++counter);
}

std::string ConfigKey(const std::string& name) {
    return std::string(kServicesKey) + "\\" + name;
}

// Where a registration lives: the machine's hive, or the keys of this run.
HKEY ConfigRoot(bool forRun) {
    return forRun ? platform::RunOnlyMachineKey() : HKEY_LOCAL_MACHINE;
}

// Opens the service's configuration key, registered for good or for this run, and says where it
// lives; 1060 when there is none.
DWORD OpenConfig(const std::string& name, platform::OpenedKey& key, HKEY& root) {
    for (HKEY at : {ConfigRoot(false), ConfigRoot(true)}) {
        const LONG status =
            RegOpenKeyExA(at, ConfigKey(name).c_str(), 0, KEY_ALL_ACCESS, key.Receive());
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        root = at;
        return static_cast<DWORD>(status);
    }
    return ERROR_SERVICE_DOES_NOT_EXIST;
}

DWORD ReadDword(HKEY key, const char* name, DWORD fallback) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return fallback;
    return value;
}

std::string ReadText(HKEY key, const char* name) {
    std::string text;
    platform::QueryTextValue(key, name, 1024, text);
    return text;
}

// What a service's registration says, and where it lives.
struct ServiceConfig {
    HKEY root = nullptr;
    bool markedForDeletion = false;
    DWORD type = SERVICE_KERNEL_DRIVER;
    std::string imagePath;
};

// Reads a service's registration; 1060 when there is none.
DWORD ReadServiceConfig(const std::string& name, ServiceConfig& config) {
    platform::OpenedKey key;
    const DWORD status = OpenConfig(name, key, config.root);
    if (status != ERROR_SUCCESS)
        return status;
    config.markedForDeletion = ReadDword(key.Get(), "DeleteFlag", 0) != 0;
    config.type = ReadDword(key.Get(), "Type", SERVICE_KERNEL_DRIVER);
    config.imagePath = ReadText(key.Get(), "ImagePath");
    return ERROR_SUCCESS;
}

platform::NewRegValue DwordValue(const char* name, DWORD value) {
    return {name, REG_DWORD, platform::DwordData(value)};
}

platform::NewRegValue TextValue(const char* name, DWORD type, const std::string& text) {
    return {name, type, platform::TextData(text)};
}

// What a run-state file says after its run id when a program that uses the drivers started it.
constexpr const char* kOwnedMark = "owned";

bool StartedByAUser(const std::string& name) {
    const auto text = RunStateText(RunStateFile(name));
    return text && text->find(std::string("\n") + kOwnedMark) != std::string::npos;
}

// A service runs while its run-state file says so; one that a program using the drivers started
// stops with the last such program, killed or not, whoever asks.
bool IsRunning(const std::string& name) {
    const auto text = RunStateText(RunStateFile(name));
    if (!text)
        return false;
    const bool owned = text->find(std::string("\n") + kOwnedMark) != std::string::npos;
    return !owned || platform::DriverUse::ByAnyProcess();
}

DWORD DeleteConfig(HKEY root, const std::string& name) {
    return static_cast<DWORD>(
        platform::DeleteKeyTree(root, ConfigKey(name), platform::Durability::kDurable));
}

void FillStatus(SERVICE_STATUS* status, DWORD type, bool running) {
    if (!status)
        return;
    std::memset(status, 0, sizeof *status);
    status->dwServiceType = type;
    status->dwCurrentState = running ? SERVICE_RUNNING : SERVICE_STOPPED;
    status->dwControlsAccepted = running ? SERVICE_ACCEPT_STOP : 0;
}

// Looks a service handle up and checks that it was opened with the right.
DWORD CheckService(SC_HANDLE handle, DWORD right, ServiceHandle& service) {
    if (!Lookup(handle, false, service))
        return ERROR_INVALID_HANDLE;
    if ((service.access & right) != right)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// A service whose handle was checked for a right, and whose registration was then read under
// the services' lock, which it holds until it goes. A refused handle takes no lock.
struct LockedService {
    ServiceHandle handle;
    ServiceConfig config;
    std::optional<ServicesLock> lock;

    DWORD Open(SC_HANDLE service, DWORD right) {
        const DWORD status = CheckService(service, right, handle);
        if (status != ERROR_SUCCESS)
            return status;
        lock.emplace();
        return ReadServiceConfig(handle.name, config);
    }
};

} // namespace

namespace platform {

bool IsServiceRunning(const std::string& serviceName) {
    if (!EnsureMachineFolder())
        return false;
    return IsRunning(serviceName);
}

void ReadServiceRunId(const std::string& serviceName, std::string& runId) {
    runId.clear();
    if (!EnsureMachineFolder())
        return;
    // Asked at every device open, while services start and stop rarely: a run id is read again
    // only once a start or stop was announced, or the hand-edit interval passed.
    struct Known {
        Known(const fs::path& folder, fs::path runStateFile)
            : watch(folder), file(std::move(runStateFile)) {}
        SharedFileWatch watch;
        fs::path file;
        std::string runId;
        // What the file was when its run id was read: a look for hand edits reads it again
        // only when this changed.
        std::optional<FileSignature> read;
    };
    static std::mutex mutex;
    // By machine folder and service name; the file's path is made only for a look.
    static std::unordered_map<std::string, std::unique_ptr<Known>> known;
    // The services this thread asked about last, found without a look-up: a start opens the
    // two drivers' devices in turn, once per adapter.
    struct Asked {
        std::string folder, service;
        Known* known = nullptr;
    };
    thread_local std::array<Asked, 2> asked;
    thread_local size_t nextAsked = 0;
    const std::string& folder = MachineFolderName();
    std::lock_guard lock(mutex);
    Known* entry = nullptr;
    for (const Asked& a : asked)
        if (a.known && a.service == serviceName && a.folder == folder)
            entry = a.known;
    if (!entry) {
        auto& slot = known[folder + '\n' + Lower(serviceName)];
        if (!slot)
            slot = std::make_unique<Known>(RunStateFolder(), RunStateFile(serviceName));
        entry = slot.get();
        asked[nextAsked++ % asked.size()] = Asked{folder, serviceName, entry};
    }
    if (entry->watch.WorthALook()) {
        const bool announced = entry->watch.Announced();
        entry->watch.Looked();
        struct stat st {};
        const FileSignature now =
            ::lstat(entry->file.c_str(), &st) == 0 ? SignatureOf(st) : FileSignature{};
        if (announced || entry->read != now) {
            entry->runId = FirstLine(entry->file);
            entry->read = now;
        }
    }
    runId.assign(entry->runId);
}

} // namespace platform

namespace {

SC_HANDLE OpenManager(DWORD desiredAccess, bool forRun) {
    std::string error;
    if (!platform::EnsureMachineFolder(&error)) {
        platform::SetLastErrorDetail(ERROR_PATH_NOT_FOUND, error);
        return nullptr;
    }
    // Managing services takes the rights of whoever administers the machine folder.
    if ((desiredAccess & ~kReadOnlyManagerRights) != 0 &&
        ::faccessat(AT_FDCWD, platform::RegistryFolder().c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(ERROR_ACCESS_DENIED);
    return NewHandle(ServiceHandle{true, {}, desiredAccess, forRun});
}

} // namespace

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR, DWORD desiredAccess) {
    if (machineName && *machineName)
        return Fail(ERROR_INVALID_NAME);
    return OpenManager(desiredAccess, false);
}

namespace platform {

SC_HANDLE OpenSCManagerForRun(DWORD desiredAccess) {
    return OpenManager(desiredAccess, true);
}

} // namespace platform

SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName,
                         DWORD desiredAccess, DWORD serviceType, DWORD startType,
                         DWORD errorControl, LPCSTR binaryPathName, LPCSTR, LPDWORD tagId, LPCSTR,
                         LPCSTR, LPCSTR) {
    ServiceHandle scm;
    if (!Lookup(manager, true, scm))
        return Fail(ERROR_INVALID_HANDLE);
    if ((scm.access & SC_MANAGER_CREATE_SERVICE) == 0)
        return Fail(ERROR_ACCESS_DENIED);
    if (!ValidName(serviceName))
        return Fail(ERROR_INVALID_NAME);
    if (!binaryPathName || !*binaryPathName || tagId)
        return Fail(ERROR_INVALID_PARAMETER);
    ServicesLock lock;
    ServiceConfig config;
    DWORD status = ReadServiceConfig(serviceName, config);
    if (status == ERROR_SUCCESS) {
        const bool marked = config.markedForDeletion;
        // A driver another program still uses, marked to go with it, is wanted again by a new
        // user: the mark goes and the registration stays.
        if (marked && IsRunning(serviceName) && platform::DriverUse::InThisProcess()) {
            platform::SetKeyValues(config.root, ConfigKey(serviceName),
                                   {{"DeleteFlag", REG_DWORD, {}, true}});
            return Fail(ERROR_SERVICE_EXISTS);
        }
        return Fail(marked ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
    }
    if (status != ERROR_SERVICE_DOES_NOT_EXIST)
        return Fail(status);
    // The key and its five values are one change of the hive: one write, and a registration that
    // is whole or absent.
    const std::string display = displayName ? displayName : serviceName;
    const LONG made = platform::CreateKeyWithValues(
        ConfigRoot(scm.forRun), ConfigKey(serviceName),
        {DwordValue("Type", serviceType), DwordValue("Start", startType),
         DwordValue("ErrorControl", errorControl),
         TextValue("ImagePath", REG_EXPAND_SZ, binaryPathName),
         TextValue("DisplayName", REG_SZ, display)});
    if (made != ERROR_SUCCESS)
        return Fail(static_cast<DWORD>(made));
    return NewHandle(ServiceHandle{false, serviceName, desiredAccess, scm.forRun});
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess) {
    ServiceHandle scm;
    if (!Lookup(manager, true, scm))
        return Fail(ERROR_INVALID_HANDLE);
    if (!ValidName(serviceName))
        return Fail(ERROR_INVALID_NAME);
    ServiceConfig config;
    const DWORD status = ReadServiceConfig(serviceName, config);
    if (status != ERROR_SUCCESS)
        return Fail(status);
    return NewHandle(ServiceHandle{false, serviceName, desiredAccess, scm.forRun});
}

BOOL StartServiceA(SC_HANDLE handle, DWORD, LPCSTR*) {
    LockedService locked;
    if (const DWORD status = locked.Open(handle, SERVICE_START); status != ERROR_SUCCESS)
        return FailBool(status);
    const ServiceHandle& service = locked.handle;
    const ServiceConfig& config = locked.config;
    const std::string& image = config.imagePath;
    if (config.markedForDeletion)
        return FailBool(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (IsRunning(service.name))
        return FailBool(ERROR_SERVICE_ALREADY_RUNNING);
    if (config.type == SERVICE_KERNEL_DRIVER) {
        const fs::path file = platform::ResolveSystemPath(image);
        std::error_code ec;
        if (file.empty() || !fs::is_regular_file(file, ec)) {
            platform::SetLastErrorDetail(ERROR_FILE_NOT_FOUND, "the driver file " + image + " of " +
                                                                   service.name +
                                                                   " does not exist");
            return FALSE;
        }
    }
    const std::string runId =
        NewRunId() + "\n" +
        (platform::DriverUse::InThisProcess() ? std::string(kOwnedMark) + "\n" : std::string());
    const int runFile =
        platform::OpenPrivateFile(RunStateFile(service.name), O_WRONLY | O_CREAT | O_TRUNC);
    const bool written = runFile >= 0 && ::write(runFile, runId.data(), runId.size()) ==
                                             static_cast<ssize_t>(runId.size());
    if (runFile >= 0)
        ::close(runFile);
    AnnounceRunStateChange();
    if (!written)
        return FailBool(ERROR_ACCESS_DENIED);
    return TRUE;
}

BOOL ControlService(SC_HANDLE handle, DWORD control, SERVICE_STATUS* status) {
    LockedService locked;
    const DWORD right = control == SERVICE_CONTROL_STOP ? SERVICE_STOP : 0;
    if (const DWORD check = locked.Open(handle, right); check != ERROR_SUCCESS)
        return FailBool(check);
    const ServiceHandle& service = locked.handle;
    const ServiceConfig& config = locked.config;
    const DWORD type = config.type;
    const bool running = IsRunning(service.name);
    if (control == SERVICE_CONTROL_INTERROGATE) {
        FillStatus(status, type, running);
        return running ? TRUE : FailBool(ERROR_SERVICE_NOT_ACTIVE);
    }
    if (control != SERVICE_CONTROL_STOP)
        return FailBool(ERROR_INVALID_SERVICE_CONTROL);
    if (!running) {
        FillStatus(status, type, false);
        return FailBool(ERROR_SERVICE_NOT_ACTIVE);
    }
    // Asked by a program ending its own use while others still use the driver: like a Windows
    // driver with open handles, it stops once the last of them is done.
    if (StartedByAUser(service.name) && platform::DriverUse::InThisProcess() &&
        platform::DriverUse::ByAnotherProcess()) {
        FillStatus(status, type, true);
        status->dwCurrentState = SERVICE_STOP_PENDING;
        return TRUE;
    }
    std::error_code ec;
    fs::remove(RunStateFile(service.name), ec);
    AnnounceRunStateChange();
    if (ec)
        return FailBool(platform::ErrorFromErrno(ec.value()));
    if (config.markedForDeletion)
        DeleteConfig(config.root, service.name);
    FillStatus(status, type, false);
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE handle, SERVICE_STATUS* status) {
    ServiceHandle service;
    DWORD check = CheckService(handle, SERVICE_QUERY_STATUS, service);
    if (check != ERROR_SUCCESS)
        return FailBool(check);
    if (!status)
        return FailBool(ERROR_INVALID_PARAMETER);
    ServiceConfig config;
    check = ReadServiceConfig(service.name, config);
    if (check != ERROR_SUCCESS)
        return FailBool(check);
    FillStatus(status, config.type, IsRunning(service.name));
    return TRUE;
}

BOOL DeleteService(SC_HANDLE handle) {
    LockedService locked;
    if (const DWORD check = locked.Open(handle, DELETE_ACCESS); check != ERROR_SUCCESS)
        return FailBool(check);
    const ServiceHandle& service = locked.handle;
    const ServiceConfig& config = locked.config;
    if (config.markedForDeletion)
        return FailBool(ERROR_SERVICE_MARKED_FOR_DELETE);
    // A running service stays until it stops; the stop then removes it.
    if (IsRunning(service.name)) {
        const LONG written = platform::SetKeyValues(config.root, ConfigKey(service.name),
                                                    {DwordValue("DeleteFlag", 1)});
        return written == ERROR_SUCCESS ? TRUE : FailBool(static_cast<DWORD>(written));
    }
    const DWORD deleted = DeleteConfig(config.root, service.name);
    return deleted == ERROR_SUCCESS ? TRUE : FailBool(deleted);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    std::lock_guard lock(Table().mutex);
    return Table().handles.erase(reinterpret_cast<std::uintptr_t>(handle))
               ? TRUE
               : FailBool(ERROR_INVALID_HANDLE);
}
