#include "platform/machine_folder.h"

#include "platform/last_error.h"
#include "platform/registry/reg_tree.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr const char* kMarkerName = ".probix-machine";
constexpr const char* kInitLockName = ".init.lock";
// Says that a set-up began; it goes once the marker, written last, says the folder is whole.
constexpr const char* kInstallingName = ".installing";

struct FolderState {
    std::mutex mutex;
    MachineFolderInstaller installer;
    std::string firstUseLab = "default";
    fs::path overrideRoot;
    fs::path ensuredRoot;
    fs::path installingRoot; // set while this process installs a lab there
    // Moves on, under the mutex, whenever a field above changes: a thread that saw them as they
    // stand takes what it saw again without the lock. Every platform call asks for the folder.
    std::atomic<std::uint64_t> generation{1};
    void Changed() { generation.fetch_add(1, std::memory_order_release); }
};

FolderState& State() {
    static FolderState state;
    return state;
}

constexpr const char* kNoFolderText =
    "no machine folder: set PROBIX_PREFIX to one, or HOME or XDG_STATE_HOME";

// Why the account may not use a folder of the machine folder: a link in its place, something
// else than a folder, or another account's folder; empty when it may. Only looks: a folder
// that turns out to be somebody else's must be left exactly as it was.
std::string OwnershipProblem(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return {}; // made later, by this account
    if (S_ISLNK(st.st_mode))
        return folder.string() + " is a symbolic link; a machine folder and its parts are not";
    if (!S_ISDIR(st.st_mode))
        return folder.string() + " is not a folder";
    if (st.st_uid != ::geteuid())
        return folder.string() + " belongs to another account (uid " + std::to_string(st.st_uid) +
               "); a machine folder is used only by its owner";
    return {};
}

const fs::path kParts[] = {"", "Registry", "Run", "Windows"};

// The folder and its parts, each checked.
std::string FolderProblem(const fs::path& root) {
    for (const fs::path& part : kParts)
        if (std::string problem = OwnershipProblem(part.empty() ? root : root / part);
            !problem.empty())
            return problem;
    return {};
}

// Closes the parts of a machine folder that are open to others (made under an old umask).
// Called only once the folder is known to be a machine folder of this account.
std::string CloseOpenParts(const fs::path& root) {
    for (const fs::path& part : kParts) {
        const fs::path folder = part.empty() ? root : root / part;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0)
            continue;
        if (::chmod(folder.c_str(), st.st_mode & 0700) != 0)
            return folder.string() +
                   " is open to other accounts and cannot be closed: " + std::strerror(errno);
    }
    return {};
}

bool IsEmptyButLock(const fs::path& root) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.path().filename() != kInitLockName)
            return false;
    return true;
}

void RemoveContentsButLock(const fs::path& root) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.path().filename() != kInitLockName)
            fs::remove_all(entry.path(), ec);
}

// Whether the account may use root as its machine folder, which is made when missing:
// ERROR_SUCCESS, or the error with the reason in error.
DWORD PrepareRoot(const fs::path& root, std::string& error) {
    if (root.empty()) {
        error = kNoFolderText;
        return ERROR_PATH_NOT_FOUND;
    }
    if (error = FolderProblem(root); !error.empty())
        return ERROR_ACCESS_DENIED;
    std::error_code ec;
    if (!MakePrivateFolders(root, ec)) {
        error = "cannot create " + root.string() + ": " + ec.message();
        return ErrorFromErrno(ec.value());
    }
    return ERROR_SUCCESS;
}

// A folder that holds something of somebody else's: init refuses it.
bool HoldsOtherThings(const fs::path& root) {
    // Looked at in the order a set-up makes them (the lock, .installing, the parts, the marker,
    // .installing gone): a set-up that another program runs meanwhile is then never taken for
    // other things, and the other program's start waits for it instead of refusing.
    if (IsEmptyButLock(root))
        return false;
    std::error_code ec;
    if (fs::exists(root / kInstallingName, ec))
        return false;
    return !IsMachineFolder(root);
}

// Holds an exclusive lock on the folder's init lock file while a folder is being set up, so
// that two programs started at once do not both install.
class InitLock {
public:
    explicit InitLock(const fs::path& root) : m_file(root / kInitLockName) {
        m_fd = OpenPrivateFile(m_file, O_RDWR | O_CREAT | O_EXCL);
        m_made = m_fd >= 0;
        if (m_fd < 0)
            m_fd = OpenPrivateFile(m_file, O_RDWR | O_CREAT);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~InitLock() {
        // A folder that was refused keeps nothing of the attempt; a machine folder keeps its
        // lock for the next start.
        if (m_made && m_fd >= 0 && HoldsOtherThings(m_file.parent_path()))
            ::unlink(m_file.c_str());
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InitLock(const InitLock&) = delete;
    InitLock& operator=(const InitLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    fs::path m_file;
    int m_fd = -1;
    bool m_made = false;
};

// The marker, made whole before its name appears: a folder has it complete or not at all.
bool WriteMarker(const fs::path& root, const std::string& lab) {
    const fs::path temporary = root / (std::string(kMarkerName) + ".new");
    const std::string text = "lab=" + lab + "\n";
    const int fd = OpenPrivateFile(temporary, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    std::error_code ec;
    if (written)
        fs::rename(temporary, root / kMarkerName, ec);
    if (!written || ec)
        return false;
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string NotEmptyText(const fs::path& root) {
    return root.string() + " is not empty and is not a machine folder";
}

bool InstallLocked(const fs::path& root, const std::string& lab, std::string& error, DWORD& code) {
    if (IsMachineFolder(root)) {
        error = root.string() + " is a machine folder already";
        code = ERROR_ALREADY_EXISTS;
        return false;
    }
    std::error_code ec;
    // A set-up that was cut off (a program killed during its first start) is made again.
    if (fs::exists(root / kInstallingName, ec))
        RemoveContentsButLock(root);
    if (!IsEmptyButLock(root)) {
        error = NotEmptyText(root);
        code = ERROR_DIR_NOT_EMPTY;
        return false;
    }
    if (const int fd = OpenPrivateFile(root / kInstallingName, O_WRONLY | O_CREAT); fd >= 0) {
        ::close(fd);
    } else {
        error = "cannot write in " + root.string() + ": " + std::strerror(errno);
        code = ErrorFromErrno(errno);
        return false;
    }
    for (const char* sub :
         {"Registry", "Run", "Windows", "Windows/System32/Drivers", "Windows/INF"}) {
        if (!MakePrivateFolders(root / sub, ec)) {
            error = "cannot create " + (root / sub).string() + ": " + ec.message();
            code = ErrorFromErrno(ec.value());
            RemoveContentsButLock(root);
            return false;
        }
    }
    MachineFolderInstaller installer;
    fs::path previous;
    {
        std::lock_guard lock(State().mutex);
        installer = State().installer;
        // The installer uses the platform's own calls on the new folder.
        previous = State().overrideRoot;
        State().overrideRoot = root;
        State().installingRoot = root;
        State().Changed();
    }
    const bool installed = !installer || installer(root, lab, error);
    {
        std::lock_guard lock(State().mutex);
        State().overrideRoot = previous;
        State().installingRoot.clear();
        State().ensuredRoot.clear();
        State().Changed();
    }
    if (!installed) {
        code = ERROR_GEN_FAILURE;
        RemoveContentsButLock(root);
        return false;
    }
    if (!WriteMarker(root, lab)) {
        error = "cannot write " + (root / kMarkerName).string() + ": " + std::strerror(errno);
        code = ErrorFromErrno(errno);
        RemoveContentsButLock(root);
        return false;
    }
    fs::remove(root / kInstallingName, ec);
    return true;
}

} // namespace

void SetMachineFolderInstaller(MachineFolderInstaller installer, const std::string& firstUseLab) {
    std::lock_guard lock(State().mutex);
    State().installer = std::move(installer);
    State().firstUseLab = firstUseLab;
    State().Changed();
}

namespace {

// The folder in use, spelled out only when what it is made from changed: it is asked at every
// registry and device call. The text stays this thread's until its next call.
const fs::path& CurrentFolder() {
    thread_local std::uint64_t seen = 0; // the state's generation when the fields below were taken
    thread_local bool overriddenNow = false;
    thread_local fs::path overridden;
    thread_local std::string lab;
    if (seen != State().generation.load(std::memory_order_acquire)) {
        std::lock_guard lock(State().mutex);
        overriddenNow = !State().overrideRoot.empty();
        if (overriddenNow && overridden.native() != State().overrideRoot.native())
            overridden = State().overrideRoot;
        lab = State().firstUseLab;
        seen = State().generation.load(std::memory_order_relaxed);
    }
    if (overriddenNow)
        return overridden;
    if (const char* prefix = std::getenv("PROBIX_PREFIX"); prefix && *prefix) {
        thread_local fs::path prefixed;
        thread_local std::string lastPrefix;
        // A relative prefix depends on the working folder and is spelled out each time.
        if (prefix[0] == '/' && lastPrefix == prefix)
            return prefixed;
        // One spelling for one folder: "/a/b/", "/a/./b" and "." started in /a/b are /a/b.
        prefixed = fs::absolute(prefix).lexically_normal();
        if (!prefixed.has_filename() && prefixed != prefixed.root_path())
            prefixed = prefixed.parent_path();
        lastPrefix = prefix;
        return prefixed;
    }
    thread_local fs::path standard;
    thread_local bool known = false;
    thread_local std::string lastState, lastHome, lastLab;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const bool same = known && lastState == (state ? state : "") &&
                      lastHome == (home ? home : "") && lastLab == lab;
    if (!same) {
        standard = DefaultMachineFolder();
        lastState = state ? state : "";
        lastHome = home ? home : "";
        lastLab = lab;
        known = true;
    }
    return standard;
}

} // namespace

const std::string& MachineFolderName() {
    return CurrentFolder().native();
}

fs::path MachineFolder() {
    return CurrentFolder();
}

fs::path DefaultMachineFolder() {
    fs::path state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        state = fs::path(home) / ".local" / "state";
    else
        return {}; // no shared fallback: a folder in /tmp could be another account's
    std::lock_guard lock(State().mutex);
    return state / "probix4420" / (State().firstUseLab == "host" ? "host" : "lab");
}

void SetMachineFolder(const fs::path& root) {
    std::lock_guard lock(State().mutex);
    State().overrideRoot = root.empty() ? fs::path() : fs::absolute(root);
    State().ensuredRoot.clear();
    State().Changed();
}

bool IsMachineFolder(const fs::path& root) {
    std::error_code ec;
    return fs::is_regular_file(root / kMarkerName, ec);
}

DWORD InitMachineFolder(const fs::path& root, const std::string& lab, std::string& error) {
    if (DWORD refused = PrepareRoot(root, error))
        return refused;
    // Refused before the lock file is made, so that a refusal leaves the folder as it was.
    if (HoldsOtherThings(root)) {
        error = NotEmptyText(root);
        return ERROR_DIR_NOT_EMPTY;
    }
    InitLock lock(root);
    if (!lock.Held()) {
        error = "cannot lock " + root.string() + ": " + std::strerror(errno);
        return ErrorFromErrno(errno);
    }
    DWORD code = ERROR_SUCCESS;
    if (!InstallLocked(root, lab, error, code))
        return code;
    error = CloseOpenParts(root);
    return error.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool EnsureMachineFolder(std::string* error) {
    {
        // Asked at every registry and device call: compared as text, which making a path and
        // comparing it by components is many times slower than.
        const std::string& name = MachineFolderName();
        thread_local std::uint64_t seen = 0; // the state's generation when ensuredName was met
        thread_local std::string ensuredName;
        if (!name.empty() && seen == State().generation.load(std::memory_order_acquire) &&
            ensuredName == name)
            return true;
        std::lock_guard lock(State().mutex);
        if (!name.empty() &&
            (State().ensuredRoot.native() == name || State().installingRoot.native() == name)) {
            seen = State().generation.load(std::memory_order_relaxed);
            ensuredName = name;
            return true;
        }
    }
    const fs::path root = MachineFolder();
    std::string message;
    DWORD code = PrepareRoot(root, message);
    bool ready = false;
    // Refused before the lock file is made, so that a refusal leaves the folder as it was.
    if (code == ERROR_SUCCESS && HoldsOtherThings(root)) {
        message = NotEmptyText(root);
        code = ERROR_DIR_NOT_EMPTY;
    } else if (code == ERROR_SUCCESS) {
        // Waits for another program that is installing the folder right now.
        InitLock lock(root);
        std::string lab;
        {
            std::lock_guard stateLock(State().mutex);
            lab = State().firstUseLab;
        }
        ready = IsMachineFolder(root) || InstallLocked(root, lab, message, code);
        if (ready) {
            message = CloseOpenParts(root);
            ready = message.empty();
            if (!ready)
                code = ERROR_ACCESS_DENIED;
        }
    }
    if (!ready) {
        if (error)
            *error = NumberedErrorText(code, message);
        return false;
    }
    std::lock_guard lock(State().mutex);
    State().ensuredRoot = root;
    State().Changed();
    return true;
}

std::string UnwritableProblem() {
    const fs::path root = MachineFolder();
    for (const fs::path& folder : {root, root / "Registry", root / "Run"})
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            const int err = errno;
            return NumberedErrorText(ErrorFromErrno(err), "cannot write in " + folder.string() +
                                                              ": " + std::strerror(err));
        }
    return {};
}

fs::path RegistryFolder() {
    return MachineFolder() / "Registry";
}
fs::path RunFolder() {
    return MachineFolder() / "Run";
}
fs::path WindowsFolder() {
    return MachineFolder() / "Windows";
}

fs::path FindNoCase(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec))
        return dir / name;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (NoCaseEquals(entry.path().filename().string(), name))
            return entry.path();
    return dir / name;
}

fs::path ResolveSystemPath(const std::string& windowsPath) {
    std::string rest = windowsPath;
    for (const char* root :
         {"\\??\\C:\\Windows\\", "C:\\Windows\\", "\\SystemRoot\\", "%SystemRoot%\\"}) {
        const std::string_view head(root);
        if (NoCaseEquals(std::string_view(rest).substr(0, head.size()), head)) {
            rest = rest.substr(head.size());
            break;
        }
    }
    if (rest.empty() || rest[0] == '\\' || rest[0] == '/' || rest.find(':') != std::string::npos)
        return {};
    fs::path resolved = WindowsFolder();
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part == "..")
            return {};
        if (!part.empty() && part != ".")
            resolved = FindNoCase(resolved, part);
        start = end + 1;
    }
    return resolved;
}

} // namespace platform
