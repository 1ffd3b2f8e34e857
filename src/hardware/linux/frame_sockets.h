// Raw sockets bound to interfaces, for test frames: one per interface, and one thread for all of
// them that hands each one's received frames on. A start that binds every adapter in turn pays
// a socket each, not a thread each.
#pragma once

#include "hardware/hardware_source.h"
#include "platform/win_types.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace hardware::linuxhost {

class FrameSockets {
public:
    using Receiver = std::function<void(const Frame&)>;

    FrameSockets();
    ~FrameSockets();
    FrameSockets(const FrameSockets&) = delete;
    FrameSockets& operator=(const FrameSockets&) = delete;

    // The interface's socket from now on hands what it receives to receiver; an empty receiver
    // closes it. Once this returns, the receiver it replaced is never called again. The index is
    // the interface's, 0 when the caller does not know it.
    void SetReceiver(const std::string& interface, unsigned index, Receiver receiver);
    // Sends a frame through the interface's socket, opened when it has none.
    DWORD Send(const std::string& interface, unsigned index, const Frame& frame);

private:
    struct Socket {
        int fd = -1;
        Receiver receiver;
    };
    // A socket bound to the interface; -1, with the reason recorded, when refused.
    static int OpenSocket(const std::string& interface, unsigned index);
    void Close(std::map<std::string, Socket>::iterator socket);
    void Receive();

    std::mutex m_mutex;
    std::map<std::string, Socket> m_sockets; // by interface
    // Held while a frame is handed on, so that a receiver taken away is not running.
    std::mutex m_deliverMutex;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread; // started with the first receiver
};

} // namespace hardware::linuxhost
