/*
 * Sends and receives raw link-layer frames through packet sockets kept in one map by interface
 * name. The first receiver starts a thread that waits in epoll on the receiving sockets and an
 * eventfd, looks up a ready socket's receiver under m_mutex and calls it with the mutex released.
 * m_delivering names the socket whose frame is being handled, and m_delivered tells a closing
 * SetReceiver when that has ended. The destructor stops the thread before it closes the
 * descriptors.
 */
#include "hardware/linux/kernel/frame_sockets.h"

#include "platform/last_error.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace hardware::linuxhost {
namespace {

constexpr size_t kLargestFrame = 65536;

} // namespace

FrameSockets::FrameSockets()
    : m_epoll(::epoll_create1(EPOLL_CLOEXEC)), m_wake(::eventfd(0, EFD_CLOEXEC)) {
    if (m_epoll >= 0 && m_wake >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_wake;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    }
}

FrameSockets::~FrameSockets() {
    // The write makes m_wake readable, at which Receive returns. The join must come before the
    // closes below, because the thread uses these descriptors until then.
    if (m_thread.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    for (auto& [interface, socket] : m_sockets)
        if (socket.fd >= 0)
            ::close(socket.fd);
    for (int fd : {m_epoll, m_wake})
        if (fd >= 0)
            ::close(fd);
}

int FrameSockets::OpenSocket(const std::string& interface, unsigned index) {
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL));
    if (fd < 0) {
        if (errno == EPERM || errno == EACCES)
            platform::SetErrorDetail(ERROR_ACCESS_DENIED,
                                     "sending and receiving test frames on " + interface +
                                         " needs the CAP_NET_RAW right (run as root)");
        return -1;
    }
    // Index 0 is turned away because a packet socket bound to it would take frames from every
    // interface; if_nametoindex also gives 0 for a name it does not know.
    const auto bound = [fd](unsigned at) {
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = static_cast<int>(at);
        return at != 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    };
    // The index the caller knows spares a look-up; an interface replaced since has a new one.
    if (bound(index) || bound(::if_nametoindex(interface.c_str())))
        return fd;
    ::close(fd);
    return -1;
}

void FrameSockets::Close(std::map<std::string, Socket>::iterator socket) {
    // Called with m_mutex held, through lock.
    const int fd = socket->second.fd;
    // Once the entry is gone, Receive finds no receiver for an event it had already fetched for
    // this descriptor. fd is copied first because the erase ends the iterator.
    m_sockets.erase(socket);
    if (fd < 0)
        return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
}

void FrameSockets::SetReceiver(const std::string& interface, unsigned index, Receiver receiver) {
    std::unique_lock lock(m_mutex);
    auto old = m_sockets.find(interface);
    if (old != m_sockets.end() && receiver && old->second.fd >= 0) {
        old->second.receiver = std::move(receiver); // the same socket hands on to the new one
        return;
    }
    if (old != m_sockets.end()) {
        // A frame of this socket being handed on ends first; others' frames are not waited for.
        const int fd = old->second.fd;
        // The wait releases m_mutex, which Receive needs to clear m_delivering. A refused socket
        // has fd -1, the same value as an idle m_delivering, so without the second test the wait
        // would not end while the thread is idle.
        m_delivered.wait(lock, [&] { return m_delivering != fd || fd < 0; });
        Close(m_sockets.find(interface));
    }
    if (!receiver)
        return;
    // A refused socket is stored as well, with fd -1: Send then fails at once instead of opening
    // again, until another SetReceiver replaces the entry.
    Socket socket{OpenSocket(interface, index), std::move(receiver)};
    if (socket.fd >= 0 && m_epoll >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = socket.fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket.fd, &event);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Receive(); });
    }
    m_sockets.emplace(interface, std::move(socket));
}

DWORD FrameSockets::Send(const std::string& interface, unsigned index, const Frame& frame) {
    std::lock_guard lock(m_mutex);
    auto socket = m_sockets.find(interface);
    if (socket == m_sockets.end())
        socket = m_sockets.emplace(interface, Socket{OpenSocket(interface, index), nullptr}).first;
    if (socket->second.fd < 0)
        return ERROR_ACCESS_DENIED; // its reason was recorded when the socket was refused
    return ::send(socket->second.fd, frame.data(), frame.size(), 0) ==
                   static_cast<ssize_t>(frame.size())
               ? ERROR_SUCCESS
               : ERROR_GEN_FAILURE;
}

void FrameSockets::Receive() {
    const auto buffer = std::make_unique<std::uint8_t[]>(kLargestFrame);
    epoll_event events[16];
    while (true) {
        const int ready = ::epoll_wait(m_epoll, events, 16, -1);
        if (ready < 0 && errno != EINTR)
            return;
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wake)
                return;
            // A copy, so that the call further down runs without m_mutex and other threads can
            // send or replace the receiver meanwhile.
            Receiver receiver;
            {
                std::lock_guard lock(m_mutex);
                for (const auto& [interface, socket] : m_sockets)
                    if (socket.fd == fd)
                        receiver = socket.receiver;
                if (!receiver)
                    continue; // closed meanwhile: the number may be another file's by now
                m_delivering = fd;
            }
            // One frame is read per event; epoll is level-triggered here and reports the socket
            // again while more are queued.
            sockaddr_ll from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got = ::recvfrom(fd, buffer.get(), kLargestFrame, 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromSize);
            // The socket sees the device's own outgoing frames too; they were not received.
            if (got > 0 && from.sll_pkttype != PACKET_OUTGOING)
                receiver(Frame(buffer.get(), buffer.get() + got));
            {
                // Cleared under the mutex, so that a waiting SetReceiver cannot check the old
                // value and then miss the notice.
                std::lock_guard lock(m_mutex);
                m_delivering = -1;
            }
            m_delivered.notify_all();
        }
    }
}

} // namespace hardware::linuxhost
