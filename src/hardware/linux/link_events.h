// The kernel's news of network interfaces that come, go or are renamed, read from a netlink
// socket that a window's event loop watches. Changes of state (up, carrier, counters) are not
// news here: they come with every refresh anyway.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace hardware::linuxhost {

class LinkEvents {
public:
    ~LinkEvents();
    LinkEvents(const LinkEvents&) = delete;
    LinkEvents& operator=(const LinkEvents&) = delete;

    // Listening from now on; nothing when the kernel refuses a socket.
    static std::unique_ptr<LinkEvents> Open();
    // The socket to watch for reading.
    int Fd() const { return m_fd; }
    // Reads what waits without blocking: true when an interface came, went or was renamed.
    // A lost message (the socket's buffer ran over) counts as news too.
    bool Drain();

private:
    explicit LinkEvents(int fd);
    int m_fd;
    std::map<int, std::string> m_names; // by interface index, as last heard
};

} // namespace hardware::linuxhost
