/*
 * Lets one program find another by window title and post messages to it over local sockets.
 * WindowEndpoint::Create binds a socket whose name is made from the machine folder, the user and
 * the title, and the endpoint's thread passes each valid message to the receiver. FindWindowA
 * connects once to see that the window is there and returns the title's key as the handle.
 * PostMessageA turns the handle back into the same socket name and opens a fresh connection for
 * each message.
 */
#include "platform/window_messages.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace platform {
namespace {

constexpr std::uint32_t kMagic = 0x4D584250; // "PBXM"
constexpr int kPeerTimeoutMs = 500;

// The fields take 4 + 4 + 8 + 8 = 24 bytes without padding and are sent as they lie in memory;
// both ends are on one machine, so byte order needs no care.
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

// Resolving links and dots gives one hash to different spellings of the same folder, and a folder
// that does not exist yet works too.
std::uint64_t FolderHash() {
    std::error_code ec;
    auto root = std::filesystem::weakly_canonical(MachineFolder(), ec);
    return Fnv1a((ec ? MachineFolder() : root).string());
}

// The name has at most 55 characters (11 + 16 + 1 + 10 + 1 + 16), which fits both this buffer and
// sun_path.
std::string SocketName(std::uint64_t titleKey) {
    char name[96];
    int length =
        std::snprintf(name, sizeof name, "probix4420/%016llx/%u/%016llx",
                      static_cast<unsigned long long>(FolderHash()),
                      static_cast<unsigned>(::getuid()), static_cast<unsigned long long>(titleKey));
    return std::string(name, static_cast<size_t>(length));
}

// An abstract socket name: it vanishes with its process, so a killed program leaves nothing
// that could later pass for a window.
socklen_t SocketAddress(std::uint64_t titleKey, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string name = SocketName(titleKey);
    // The zero byte left in front marks the name as abstract. The length returned must be exact,
    // because trailing zeros would count as part of the name.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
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
    socklen_t length = SocketAddress(titleHash, address);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || !PeerIsMe(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The receiver runs on the endpoint's own thread and the destructor waits for that thread, so a
// receiver must not destroy its endpoint.
class SocketEndpoint : public WindowEndpoint {
public:
    SocketEndpoint(int listener, int wake, Receiver receive)
        : m_listener(listener), m_wake(wake), m_receive(std::move(receive)) {
        m_thread = std::thread([this] { Serve(); });
    }
    ~SocketEndpoint() override {
        // Writing to the eventfd ends the poll. The descriptors are closed after the join, so the
        // thread never polls a closed one.
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
        ::close(m_listener);
        ::close(m_wake);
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
        WireMessage wire{};
        bool valid = false;
        pollfd pfd{peer, POLLIN, 0};
        // The user is checked before the wait, and the wait is bounded because peers are served
        // one at a time. A FindWindowA probe closes without sending, so recv returns 0 and the
        // probe is dropped.
        if (PeerIsMe(peer) && ::poll(&pfd, 1, kPeerTimeoutMs) > 0) {
            // MSG_TRUNC returns the real length, so a 30-byte message fails the size test instead
            // of passing as 24 bytes.
            ssize_t got = ::recv(peer, &wire, sizeof wire, MSG_TRUNC | MSG_DONTWAIT);
            valid = got == static_cast<ssize_t>(sizeof wire) && wire.magic == kMagic;
        }
        ::close(peer);
        if (valid)
            m_receive(wire.message, static_cast<WPARAM>(wire.wParam),
                      static_cast<LPARAM>(wire.lParam));
    }

    int m_listener;
    int m_wake;
    Receiver m_receive;
    std::thread m_thread;
};

std::uint64_t KeyOf(HWND window) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

std::string WindowSocketName(HWND window) {
    return SocketName(KeyOf(window));
}

std::string EncodeWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    WireMessage wire{kMagic, message, static_cast<std::uint64_t>(wParam),
                     static_cast<std::int64_t>(lParam)};
    return std::string(reinterpret_cast<const char*>(&wire), sizeof wire);
}

std::unique_ptr<WindowEndpoint> WindowEndpoint::Create(const std::string& title, Receiver receive) {
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return nullptr;
    sockaddr_un address;
    socklen_t length = SocketAddress(TitleKey(title), address);
    // bind fails while another live socket has the name, so a second window with the same title
    // gets null.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 16) != 0) {
        ::close(listener);
        return nullptr;
    }
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        ::close(listener);
        return nullptr;
    }
    return std::make_unique<SocketEndpoint>(listener, wake, std::move(receive));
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
    // MSG_NOSIGNAL turns a window that has gone meanwhile into an error instead of a SIGPIPE.
    ssize_t sent = ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
    ::close(fd);
    if (sent != static_cast<ssize_t>(wire.size())) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // TRUE means that the socket took the message, not that the receiver has seen or accepted it.
    return TRUE;
}
