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

    // Whence the interfaces that are no news come: the kernel's list when the socket opens, or
    // a list the caller takes itself afterwards and gives to Know.
    enum class Seed { kNow, kLater };
    // Listening from now on; nothing when the kernel refuses a socket.
    static std::unique_ptr<LinkEvents> Open(Seed seed = Seed::kNow);
    // The socket to watch for reading.
    int Fd() const { return m_fd; }
    // Reads what waits without blocking: true when an interface came, went or was renamed.
    // A lost message (the socket's buffer ran over) counts as news too.
    bool Drain();
    // The interfaces there are, by index, as a list taken since the socket opened found them.
    void Know(std::map<int, std::string> names) { m_names = std::move(names); }

private:
    LinkEvents(int fd, Seed seed);
    int m_fd;
    std::map<int, std::string> m_names; // by interface index, as last heard
};

} // namespace hardware::linuxhost
