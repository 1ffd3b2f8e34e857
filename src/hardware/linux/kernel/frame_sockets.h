// Raw sockets bound to interfaces, for test frames: one per interface, and one thread for all of
// them that hands each one's received frames on. A start that binds every adapter in turn pays
// a socket each, not a thread each.
#pragma once

#include "hardware/hardware_source.h"
#include "platform/win_types.h"

#include <condition_variable>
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

    // The interface's socket from now on hands what it receives to receiver (a receiver it
    // replaces may finish a frame it was handed); an empty receiver closes the socket, and once
    // that returns the old receiver is never called again. Never waits for another interface's
    // frames, so a caller may hold a lock that receivers take. The index is the interface's, 0
    // when the caller does not know it.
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
    // The socket whose frame is being handed on (-1: none), for a close to wait for.
    int m_delivering = -1;
    std::condition_variable m_delivered;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread; // started with the first receiver
};

} // namespace hardware::linuxhost
