#include "platform/messages/window_messages.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {
namespace {

constexpr std::uint32_t kMagic = 0x4D584250; // "PBXM"
constexpr int kPeerTimeoutMs = 500;

struct WireMessage {
    std::uint32_t magic;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
};

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Never 0, so that the key can serve as a window handle.
std::uint64_t TitleKey(const std::string& title) {
    return Fnv1a(title) | 1;
}

std::uint64_t FolderHash() {
    std::error_code ec;
    auto root = std::filesystem::weakly_canonical(MachineFolder(), ec);
    return Fnv1a((ec ? MachineFolder() : root).string());
}

std::string SocketFileName(std::uint64_t titleKey) {
    char name[64];
    int length = std::snprintf(name, sizeof name, "%016llx-%016llx",
                               static_cast<unsigned long long>(FolderHash()),
                               static_cast<unsigned long long>(titleKey));
    return std::string(name, static_cast<size_t>(length));
}

// This account's folder for window sockets. Only its owner may create a name in it, so no
// other account can take a window's name first. Without a runtime folder it is one under the
// account's own state folder, which no other account can make first; the shared temporary
// folder is the last resort of an account without a home.
std::filesystem::path EndpointFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / "probix4420";
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::filesystem::path(state) / "probix4420" / "windows";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "state" / "probix4420" / "windows";
    return std::filesystem::temp_directory_path() /
           ("probix4420-" + std::to_string(static_cast<unsigned>(::getuid())));
}

// Makes the folder when it is missing; refuses one that is not a real folder of this account
// closed to everybody else. Empty when usable, else why not.
std::string PrepareEndpointFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        std::error_code ec;
        if (!MakePrivateFolders(folder, ec))
            return "cannot create " + folder.string() + ": " + ec.message();
        if (::lstat(folder.c_str(), &info) != 0)
            return "cannot use " + folder.string() + ": " + std::strerror(errno);
    }
    if (S_ISLNK(info.st_mode))
        return folder.string() + " is a symbolic link, not a folder";
    if (!S_ISDIR(info.st_mode))
        return folder.string() + " is not a folder";
    if (info.st_uid != ::getuid())
        return folder.string() + " belongs to another account";
    if ((info.st_mode & 077) != 0)
        return folder.string() + " is open to other accounts (mode " +
               std::to_string((info.st_mode >> 6) & 7) + std::to_string((info.st_mode >> 3) & 7) +
               std::to_string(info.st_mode & 7) + "); it must be 700";
    return {};
}

std::filesystem::path SocketPath(std::uint64_t titleKey) {
    return EndpointFolder() / SocketFileName(titleKey);
}

// False when the path does not fit a socket address.
bool SocketAddress(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    if (name.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    return true;
}

bool PeerIsMe(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

// Connects to the window with that title hash; -1 when no such window answers as our user.
int ConnectTo(std::uint64_t titleHash) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address;
    socklen_t length = 0;
    if (!SocketAddress(SocketPath(titleHash), address, length) ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || !PeerIsMe(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class SocketEndpoint : public WindowEndpoint {
public:
    SocketEndpoint(int listener, int wake, int lock, std::filesystem::path path, Receiver receive)
        : m_listener(listener), m_wake(wake), m_lock(lock), m_path(std::move(path)),
          m_receive(std::move(receive)) {
        m_thread = std::thread([this] { Serve(); });
    }
    ~SocketEndpoint() override {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
        // The name and its lock file go while the lock is still held, so no new owner loses its
        // socket and the folder keeps nothing of a window that ended.
        ::unlink(m_path.c_str());
        ::unlink((m_path.string() + ".lock").c_str());
        ::close(m_listener);
        ::close(m_wake);
        ::close(m_lock);
    }

private:
    void Serve() {
        while (true) {
            pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            if (fds[0].revents & POLLIN)
                ServeOne();
        }
    }

    // Reads one message from one peer; anything but one well-formed message from our own
    // user is dropped.
    void ServeOne() {
        int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        std::optional<WindowMessage> message;
        pollfd pfd{peer, POLLIN, 0};
        if (PeerIsMe(peer) && ::poll(&pfd, 1, kPeerTimeoutMs) > 0) {
            char packet[sizeof(WireMessage) + 1];
            ssize_t got = ::recv(peer, packet, sizeof packet, MSG_DONTWAIT);
            if (got > 0)
                message = DecodeWindowMessage(std::string_view(packet, static_cast<size_t>(got)));
        }
        ::close(peer);
        if (message)
            m_receive(message->message, message->wParam, message->lParam);
    }

    int m_listener;
    int m_wake;
    int m_lock;
    std::filesystem::path m_path;
    Receiver m_receive;
    std::thread m_thread;
};

std::uint64_t KeyOf(HWND window) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

std::string SystemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

} // namespace

std::string WindowEndpointProblem() {
    return PrepareEndpointFolder(EndpointFolder());
}

std::string WindowSocketPath(HWND window) {
    return SocketPath(KeyOf(window)).string();
}

std::string EncodeWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    WireMessage wire{kMagic, message, static_cast<std::uint64_t>(wParam),
                     static_cast<std::int64_t>(lParam)};
    return std::string(reinterpret_cast<const char*>(&wire), sizeof wire);
}

std::optional<WindowMessage> DecodeWindowMessage(std::string_view packet) {
    WireMessage wire{};
    if (packet.size() != sizeof wire)
        return std::nullopt;
    std::memcpy(&wire, packet.data(), sizeof wire);
    if (wire.magic != kMagic)
        return std::nullopt;
    return WindowMessage{wire.message, static_cast<WPARAM>(wire.wParam),
                         static_cast<LPARAM>(wire.lParam)};
}

std::unique_ptr<WindowEndpoint> WindowEndpoint::Create(const std::string& title, Receiver receive,
                                                       std::string* why) {
    auto fail = [&](std::string reason) -> std::unique_ptr<WindowEndpoint> {
        if (why)
            *why = std::move(reason);
        return nullptr;
    };
    const std::filesystem::path folder = EndpointFolder();
    if (std::string refused = PrepareEndpointFolder(folder); !refused.empty())
        return fail(refused);
    const std::filesystem::path path = SocketPath(TitleKey(title));
    sockaddr_un address;
    socklen_t length = 0;
    if (!SocketAddress(path, address, length))
        return fail("the socket path " + path.string() + " is too long");

    // Whoever holds the lock owns the name; a socket file without a holder is a killed
    // program's leftover and is replaced.
    const std::filesystem::path lockPath = path.string() + ".lock";
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return fail(SystemError("cannot open", lockPath));
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        std::string reason = taken ? std::string() : SystemError("cannot lock", lockPath);
        ::close(lock);
        return fail(reason); // empty: another program has the title
    }
    ::unlink(path.c_str());
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::string reason = SystemError("cannot create a socket for", path);
        ::close(lock);
        return fail(reason);
    }
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 16) != 0) {
        std::string reason = SystemError("cannot listen on", path);
        ::close(listener);
        ::close(lock);
        return fail(reason);
    }
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        std::string reason = SystemError("cannot listen on", path);
        ::unlink(path.c_str());
        ::close(listener);
        ::close(lock);
        return fail(reason);
    }
    return std::make_unique<SocketEndpoint>(listener, wake, lock, path, std::move(receive));
}

} // namespace platform

HWND FindWindowA(LPCSTR, LPCSTR windowName) {
    if (!windowName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::uint64_t key = platform::TitleKey(windowName);
    int fd = platform::ConnectTo(key);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    ::close(fd);
    // The window handle carries the title's key; posting connects again by it.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(key));
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int fd = window ? platform::ConnectTo(platform::KeyOf(window)) : -1;
    if (fd < 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const std::string wire = platform::EncodeWindowMessage(message, wParam, lParam);
    ssize_t sent = ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
    ::close(fd);
    if (sent != static_cast<ssize_t>(wire.size())) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}
