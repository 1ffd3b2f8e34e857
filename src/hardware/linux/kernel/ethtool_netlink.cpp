/*
 * Runs a cable test through the ethtool family of generic netlink and hands back the raw
 * attributes of the notice that reports its end. RunKernelCableTest looks up the family and its
 * monitor group, joins the group, sends a request built in a Message, and lets Receive feed it
 * messages until the matching notice, a refusal or the deadline. One GenericSocket serves all
 * these steps, so the acknowledgement and the notices arrive on the same descriptor.
 * SysfsInterfaceHas stands apart and only looks for an entry in an interface's sysfs folder.
 */
#include "hardware/linux/kernel/ethtool_netlink.h"

#include "hardware/linux/kernel/netlink_attributes.h"

#include <linux/ethtool_netlink.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <span>

namespace hardware::linuxhost {
namespace {

// A PHY finishes a cable test within seconds; one that never reports is not waited for longer.
constexpr auto kCableTestLimit = std::chrono::seconds(30);

// Owns the descriptor and closes it on every way out of the caller. A failed open leaves it
// negative, so Fd has to be checked before use. Copying is deleted because two owners would close
// the same descriptor twice.
class GenericSocket {
public:
    GenericSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC)) {
        const int on = 1;
        if (m_fd >= 0)
            ::setsockopt(m_fd, SOL_NETLINK, NETLINK_EXT_ACK, &on, sizeof on);
    }
    ~GenericSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    GenericSocket(const GenericSocket&) = delete;
    GenericSocket& operator=(const GenericSocket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// A request under construction: both headers first, then attributes, with every piece padded to 4
// bytes. The total length is unknown until the end, so Bytes has to be called after the last
// attribute and nest.
class Message {
public:
    Message(std::uint16_t family, std::uint8_t command, std::uint16_t flags) {
        nlmsghdr header{};
        header.nlmsg_type = family;
        header.nlmsg_flags = NLM_F_REQUEST | flags;
        genlmsghdr generic{};
        generic.cmd = command;
        generic.version = 1;
        Append(&header, sizeof header);
        Append(&generic, sizeof generic);
    }
    // The terminating null is part of the attribute: "eth0" carries 5 bytes.
    void AddString(std::uint16_t type, const std::string& text) {
        AddAttribute(type, text.c_str(), text.size() + 1);
    }
    // Opens a nest; Close gives it its length.
    size_t Open(std::uint16_t type) {
        // An offset rather than a pointer, since appending may move the buffer.
        const size_t at = m_bytes.size();
        AddAttribute(type | NLA_F_NESTED, nullptr, 0);
        return at;
    }
    // The length runs from the nest's own header to the end of the buffer. With "eth0" inside,
    // that is 4 + 4 + 5 = 13, padded to 16.
    void Close(size_t at) {
        nlattr attribute{};
        std::memcpy(&attribute, m_bytes.data() + at, sizeof attribute);
        attribute.nla_len = static_cast<std::uint16_t>(m_bytes.size() - at);
        std::memcpy(m_bytes.data() + at, &attribute, sizeof attribute);
    }
    // Writes the total length into the header and returns the message's own buffer, valid as long
    // as the Message lives.
    std::vector<std::uint8_t>& Bytes() {
        nlmsghdr header{};
        std::memcpy(&header, m_bytes.data(), sizeof header);
        header.nlmsg_len = static_cast<std::uint32_t>(m_bytes.size());
        std::memcpy(m_bytes.data(), &header, sizeof header);
        return m_bytes;
    }

private:
    void Append(const void* data, size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        m_bytes.resize(NLMSG_ALIGN(m_bytes.size()));
    }
    void AddAttribute(std::uint16_t type, const void* data, size_t size) {
        nlattr attribute{};
        attribute.nla_type = type;
        // The length leaves out the padding Append adds: 9 for "eth0", though it takes up 12
        // bytes.
        attribute.nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + size);
        Append(&attribute, sizeof attribute);
        if (size > 0) {
            m_bytes.resize(m_bytes.size() - NLA_ALIGN(sizeof attribute) + NLA_HDRLEN);
            Append(data, size);
        }
    }
    std::vector<std::uint8_t> m_bytes;
};

// Calls take with each message received until it returns false; an errno when receiving fails
// or the time runs out.
int Receive(int fd, std::chrono::steady_clock::time_point deadline,
            const std::function<bool(const nlmsghdr&, std::span<const std::uint8_t>)>& take) {
    // Aligned because the headers are read in place. The payload given to take points into this
    // buffer, so whatever is to be kept must be copied during the call.
    alignas(nlmsghdr) std::uint8_t buffer[16384];
    while (true) {
        // Worked out again each round from a fixed deadline, so a stream of unrelated notices
        // cannot prolong the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        // A signal ends the wait instead of resuming it, and the caller gets EINTR.
        if (polled < 0 && errno == EINTR)
            return EINTR;
        if (polled <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0)
            return errno == EINTR ? EINTR : errno;
        auto length = static_cast<unsigned>(got);
        // One datagram may hold several messages. Once take returns false, those left in it are
        // dropped.
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length))
            if (!take(*message, {reinterpret_cast<const std::uint8_t*>(NLMSG_DATA(message)),
                                 message->nlmsg_len - NLMSG_HDRLEN}))
                return 0;
    }
}

using Bytes = std::span<const std::uint8_t>;

std::string TextOf(Bytes value) {
    const auto* text = reinterpret_cast<const char*>(value.data());
    return std::string(text, strnlen(text, value.size()));
}

// The ethtool family's id and its monitor group's; false when the kernel has no such family.
bool ResolveEthtoolFamily(int fd, std::uint16_t& family, std::uint32_t& monitor) {
    // The kernel hands out the family's number at run time, so it is asked for by name from the
    // controller, whose own id is fixed.
    Message request(GENL_ID_CTRL, CTRL_CMD_GETFAMILY, 0);
    request.AddString(CTRL_ATTR_FAMILY_NAME, ETHTOOL_GENL_NAME);
    auto& bytes = request.Bytes();
    if (::send(fd, bytes.data(), bytes.size(), 0) < 0)
        return false;
    family = 0;
    monitor = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Called for each entry of the group list. Name and id are gathered first and compared
    // afterwards, so their order does not matter.
    const auto group = [&](std::uint16_t, Bytes fields) {
        std::string name;
        std::uint32_t id = 0;
        ForEachNetlinkAttribute(fields, [&](std::uint16_t field, Bytes value) {
            if (field == CTRL_ATTR_MCAST_GRP_NAME)
                name = TextOf(value);
            if (field == CTRL_ATTR_MCAST_GRP_ID && value.size() >= 4)
                std::memcpy(&id, value.data(), 4);
        });
        if (name == ETHTOOL_MCGRP_MONITOR_NAME)
            monitor = id;
    };
    // A single message is looked at, whatever it is. An error reply or a timeout leaves both
    // numbers at 0, which is why the result of Receive is not needed.
    Receive(fd, deadline, [&](const nlmsghdr& header, Bytes payload) {
        if (header.nlmsg_type != GENL_ID_CTRL || payload.size() < GENL_HDRLEN)
            return false;
        ForEachNetlinkAttribute(payload.subspan(GENL_HDRLEN), [&](std::uint16_t type, Bytes value) {
            if (type == CTRL_ATTR_FAMILY_ID && value.size() >= 2)
                std::memcpy(&family, value.data(), 2);
            if (type == CTRL_ATTR_MCAST_GROUPS)
                ForEachNetlinkAttribute(value, group);
        });
        return false;
    });
    return family != 0 && monitor != 0;
}

// Whether a notice tells that the cable test of the interface with that index is complete.
bool CompletesTestOf(Bytes attributes, unsigned index) {
    // An absent index stays 0, which matches no interface: RunKernelCableTest has turned index 0
    // away already.
    unsigned device = 0;
    std::uint8_t status = 0;
    ForEachNetlinkAttribute(attributes, [&](std::uint16_t type, Bytes value) {
        if (type == ETHTOOL_A_CABLE_TEST_NTF_STATUS && !value.empty())
            status = value[0];
        if (type == ETHTOOL_A_CABLE_TEST_NTF_HEADER)
            ForEachNetlinkAttribute(value, [&](std::uint16_t field, Bytes v) {
                if (field == ETHTOOL_A_HEADER_DEV_INDEX && v.size() >= 4)
                    std::memcpy(&device, v.data(), 4);
            });
    });
    // The group carries notices for every interface, and one for the start of a test as well, so
    // both the index and the status must match.
    return device == index && status == ETHTOOL_A_CABLE_TEST_NTF_STATUS_COMPLETED;
}

} // namespace

int RunKernelCableTest(const std::string& interface, std::vector<std::uint8_t>& results) {
    results.clear();
    // Notices are matched by index, while the request below names the interface.
    const unsigned index = ::if_nametoindex(interface.c_str());
    if (index == 0)
        return ENODEV;
    GenericSocket socket;
    std::uint16_t family = 0;
    std::uint32_t monitor = 0;
    if (socket.Fd() < 0 || !ResolveEthtoolFamily(socket.Fd(), family, monitor))
        return EOPNOTSUPP; // a kernel without ethtool netlink runs no cable test
    // Joined before the request: a fast PHY's notice must not pass before anyone listens.
    if (::setsockopt(socket.Fd(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &monitor, sizeof monitor) <
        0)
        return errno;
    // NLM_F_ACK makes the kernel answer a success too, so a refusal is known at once instead of
    // after the 30 seconds.
    Message request(family, ETHTOOL_MSG_CABLE_TEST_ACT, NLM_F_ACK);
    const size_t header = request.Open(ETHTOOL_A_CABLE_TEST_HEADER);
    request.AddString(ETHTOOL_A_HEADER_DEV_NAME, interface);
    request.Close(header);
    auto& bytes = request.Bytes();
    if (::send(socket.Fd(), bytes.data(), bytes.size(), 0) < 0)
        return errno;
    int answer = 0;
    const auto deadline = std::chrono::steady_clock::now() + kCableTestLimit;
    const int received =
        Receive(socket.Fd(), deadline, [&](const nlmsghdr& message, Bytes payload) {
            // An acknowledgement is an error message with code 0. A refusal carries a negative
            // errno, so -95 becomes 95 here and ends the wait.
            if (message.nlmsg_type == NLMSG_ERROR && payload.size() >= sizeof(nlmsgerr)) {
                nlmsgerr error{};
                std::memcpy(&error, payload.data(), sizeof error);
                answer = -error.error;
                return answer == 0; // the acknowledgement: the notices follow
            }
            if (message.nlmsg_type != family || payload.size() < GENL_HDRLEN)
                return true;
            genlmsghdr generic{};
            std::memcpy(&generic, payload.data(), sizeof generic);
            const Bytes attributes = payload.subspan(GENL_HDRLEN);
            // The monitor group also reports other ethtool changes; they are passed over.
            if (generic.cmd != ETHTOOL_MSG_CABLE_TEST_NTF || !CompletesTestOf(attributes, index))
                return true;
            // Copied out because the receive buffer is gone once Receive returns. The generic
            // header is left off, so results starts at the first attribute.
            results.assign(attributes.begin(), attributes.end());
            return false;
        });
    // Receive returns 0 for a refusal as well as for a finished test, so the outcome is told from
    // answer and results.
    if (answer != 0)
        return answer;
    return results.empty() ? (received != 0 ? received : ETIMEDOUT) : 0;
}

bool SysfsInterfaceHas(const std::string& interface, const std::string& entry) {
    // The name has to be a single path component that fits IFNAMSIZ, at most 15 characters;
    // anything else would lead to some other folder.
    if (interface.empty() || interface.size() >= IFNAMSIZ ||
        interface.find('/') != std::string::npos || interface == "." || interface == "..")
        return false;
    struct stat link {};
    // lstat does not follow the entry itself, so a symbolic link counts as present even when its
    // target is missing.
    return ::lstat(("/sys/class/net/" + interface + "/" + entry).c_str(), &link) == 0;
}

} // namespace hardware::linuxhost
