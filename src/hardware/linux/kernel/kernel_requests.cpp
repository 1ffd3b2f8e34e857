/*
 * Carries requests to the kernel over two sockets held for the object's life, ethtool ioctls on
 * one and rtnetlink messages on the other, with one mutex for both. An ethtool answer that does
 * not depend on the device is kept in m_kernelWide and repeated from there. Route sends one
 * message and gathers what comes back until the answer, the acknowledgement or the end of the
 * dump. Errors travel as positive errno values, which KernelAnswer turns into an Outcome with the
 * kernel's own explanation where it gave one.
 */
#include "hardware/linux/kernel/kernel_requests.h"

#include "hardware/linux/kernel/ethtool_netlink.h"

#include <linux/ethtool.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace hardware::linuxhost {
namespace {

// The kernel's explanation of a refusal (NLMSGERR_ATTR_MSG), when it gave one.
std::string ExtendedAck(const nlmsghdr* header, const nlmsgerr* error) {
    if (!(header->nlmsg_flags & NLM_F_ACK_TLVS))
        return {};
    // Without NLM_F_CAPPED the request comes back whole behind the error.
    size_t offset = sizeof(nlmsgerr);
    // nlmsgerr already holds the 4-byte error and the request's 16-byte header, so only the rest
    // is added: a 60-byte request gives 20 + 60 - 16 = 64.
    if (!(header->nlmsg_flags & NLM_F_CAPPED))
        offset += error->msg.nlmsg_len - sizeof(nlmsghdr);
    const size_t payload = header->nlmsg_len - NLMSG_HDRLEN;
    if (offset >= payload)
        return {};
    const auto* start = reinterpret_cast<const std::uint8_t*>(error) + NLMSG_ALIGN(offset);
    // Signed, because aligning the offset can step past the payload; the result is then negative
    // and the loop does not start.
    auto remaining = static_cast<int>(payload - NLMSG_ALIGN(offset));
    for (auto* attribute = reinterpret_cast<const nlattr*>(start);
         remaining >= static_cast<int>(sizeof(nlattr)) && attribute->nla_len >= sizeof(nlattr) &&
         attribute->nla_len <= remaining;
         remaining -= NLA_ALIGN(attribute->nla_len),
               attribute = reinterpret_cast<const nlattr*>(
                   reinterpret_cast<const std::uint8_t*>(attribute) +
                   NLA_ALIGN(attribute->nla_len))) {
        if ((attribute->nla_type & NLA_TYPE_MASK) == NLMSGERR_ATTR_MSG)
            return std::string(reinterpret_cast<const char*>(attribute) + NLA_HDRLEN,
                               strnlen(reinterpret_cast<const char*>(attribute) + NLA_HDRLEN,
                                       attribute->nla_len - NLA_HDRLEN));
    }
    return {};
}

// A dump larger than this (a full routing table of a router) is refused rather than held.
constexpr size_t kMostDumped = 64u << 20;

class SystemRequests : public KernelRequests {
public:
    SystemRequests()
        : m_ioctl(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)),
          m_netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        const int on = 1;
        // Without this option the kernel sends no explanation, and KernelAnswer falls back on the
        // errno's text.
        if (m_netlink >= 0)
            ::setsockopt(m_netlink, SOL_NETLINK, NETLINK_EXT_ACK, &on, sizeof on);
    }
    ~SystemRequests() override {
        for (int fd : {m_ioctl, m_netlink})
            if (fd >= 0)
                ::close(fd);
    }
    // The destructor closes the descriptors, so a copy would close them a second time.
    SystemRequests(const SystemRequests&) = delete;
    SystemRequests& operator=(const SystemRequests&) = delete;

    int Ethtool(const std::string& interface, std::span<std::uint8_t> data) override {
        std::lock_guard lock(m_mutex);
        if (m_ioctl < 0)
            return EBADF;
        // ifr_name holds IFNAMSIZ (16) bytes with the closing zero, so the longest name has 15
        // characters. The zeroed ifreq below supplies that zero.
        if (interface.empty() || interface.size() >= IFNAMSIZ)
            return ENODEV;
        // Some answers are the same for every device of the running kernel: a start that reads
        // the settings of dozens of interfaces asks for each once.
        const KernelWide asked = KernelWideAnswer(data);
        std::vector<std::uint8_t>* known =
            asked == KernelWide::kNone ? nullptr : &m_kernelWide[static_cast<int>(asked)];
        // An answer not yet kept is empty and cannot match, since a request that gets here with
        // known set has at least its 4-byte command. A request of another size goes to the kernel,
        // as the copy must fill data exactly.
        if (known && known->size() == data.size()) {
            std::memcpy(data.data(), known->data(), data.size());
            return 0;
        }
        ifreq request{};
        std::memcpy(request.ifr_name, interface.data(), interface.size());
        // The kernel writes its answer over the request in this same buffer, which is why asked is
        // worked out before the call.
        request.ifr_data = reinterpret_cast<char*>(data.data());
        if (::ioctl(m_ioctl, SIOCETHTOOL, &request) < 0)
            return errno;
        if (known)
            KeepKernelWide(asked, data, *known);
        return 0;
    }

    int CableTest(const std::string& interface, std::vector<std::uint8_t>& results) override {
        return RunKernelCableTest(interface, results); // a socket of its own: no turn to take
    }
    bool InterfaceHas(const std::string& interface, const std::string& entry) override {
        return SysfsInterfaceHas(interface, entry);
    }

    int Route(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply,
              std::string& refusal) override {
        // Two threads' answers on one socket would be taken for each other's.
        std::lock_guard lock(m_mutex);
        reply.clear();
        if (m_netlink < 0)
            return EBADF;
        if (request.size() < sizeof(nlmsghdr))
            return EINVAL;
        std::vector<std::uint8_t> message(request.begin(), request.end());
        auto* header = reinterpret_cast<nlmsghdr*>(message.data());
        // Left-over answers, such as the rest of a dump given up with EMSGSIZE, carry an older
        // number and are skipped by the loop below.
        header->nlmsg_seq = ++m_sequence;
        // A query's answer ends it, a dump's NLMSG_DONE; a change ends with the kernel's
        // acknowledgement. (In rtnetlink every query type is 2 modulo 4.)
        const bool query = header->nlmsg_type % 4 == 2;
        // The query test is needed because in a change the two bits of NLM_F_DUMP mean replace and
        // exclusive. By type, RTM_GETROUTE is 26, which leaves 2 modulo 4, and RTM_NEWROUTE is 24,
        // which leaves 0.
        const bool dump = query && (header->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
        header->nlmsg_flags |= NLM_F_REQUEST | (query ? 0 : NLM_F_ACK);
        if (::send(m_netlink, message.data(), message.size(), 0) < 0)
            return errno;
        alignas(nlmsghdr) std::uint8_t buffer[32768];
        // Answers to an earlier request are passed over by their sequence number.
        while (true) {
            const ssize_t got = ::recv(m_netlink, buffer, sizeof buffer, 0);
            if (got < 0)
                return errno;
            auto length = static_cast<unsigned>(got);
            for (auto* answer = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(answer, length);
                 answer = NLMSG_NEXT(answer, length)) {
                if (answer->nlmsg_seq != m_sequence)
                    continue;
                if (answer->nlmsg_type == NLMSG_DONE && dump)
                    return 0;
                if (answer->nlmsg_type != NLMSG_ERROR) {
                    const auto* start = reinterpret_cast<const std::uint8_t*>(answer);
                    if (!dump)
                        reply.clear();
                    if (reply.size() + NLMSG_ALIGN(answer->nlmsg_len) > kMostDumped)
                        return EMSGSIZE;
                    reply.insert(reply.end(), start, start + answer->nlmsg_len);
                    // Padding puts the next message on a 4-byte boundary, where a reader that
                    // steps by NLMSG_ALIGN looks for it: 62 bytes become 64.
                    reply.resize(NLMSG_ALIGN(reply.size()), 0);
                    if (query && !dump)
                        return 0;
                    continue;
                }
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(answer));
                // An acknowledgement also comes as NLMSG_ERROR, with error 0. A refusal holds the
                // errno negated: -17 for EEXIST is returned as 17.
                if (error->error == 0)
                    return 0;
                refusal = ExtendedAck(answer, error);
                return -error->error;
            }
        }
    }

private:
    // The feature names, their count, and the size of the link-mode masks (the answer to a
    // request of 0 mask words, which is all such an answer is read for).
    enum class KernelWide { kFeatureNames, kFeatureCount, kMaskWords, kCount, kNone = kCount };

    // Decides from the request alone. Ethtool structures begin with the 32-bit command, so that is
    // read first and picks the structure to read next; a request too short for its structure
    // counts as kNone.
    static KernelWide KernelWideAnswer(std::span<const std::uint8_t> data) {
        std::uint32_t command = 0;
        if (data.size() < sizeof command)
            return KernelWide::kNone;
        std::memcpy(&command, data.data(), sizeof command);
        if (command == ETHTOOL_GSTRINGS && data.size() >= sizeof(ethtool_gstrings)) {
            ethtool_gstrings asked{};
            std::memcpy(&asked, data.data(), sizeof asked);
            return asked.string_set == ETH_SS_FEATURES ? KernelWide::kFeatureNames
                                                       : KernelWide::kNone;
        }
        if (command == ETHTOOL_GSSET_INFO && data.size() >= sizeof(ethtool_sset_info)) {
            ethtool_sset_info asked{};
            std::memcpy(&asked, data.data(), sizeof asked);
            // Only a request for the feature set alone qualifies; with further sets in the mask
            // the answer would hold counts that differ by device.
            return asked.sset_mask == (1ULL << ETH_SS_FEATURES) ? KernelWide::kFeatureCount
                                                                : KernelWide::kNone;
        }
        // A request with room for masks behind the structure asks for a device's own link modes,
        // so only the bare structure qualifies.
        if (command == ETHTOOL_GLINKSETTINGS && data.size() == sizeof(ethtool_link_settings)) {
            ethtool_link_settings asked{};
            std::memcpy(&asked, data.data(), sizeof asked);
            return asked.link_mode_masks_nwords == 0 ? KernelWide::kMaskWords : KernelWide::kNone;
        }
        return KernelWide::kNone;
    }

    // Keeps an answer that holds what every device would answer: only the mask size of a link
    // answer, and a count only when the kernel gave one.
    static void KeepKernelWide(KernelWide asked, std::span<const std::uint8_t> answer,
                               std::vector<std::uint8_t>& known) {
        if (asked == KernelWide::kMaskWords) {
            ethtool_link_settings told{};
            std::memcpy(&told, answer.data(), sizeof told);
            ethtool_link_settings kept{};
            kept.cmd = told.cmd;
            kept.link_mode_masks_nwords = told.link_mode_masks_nwords;
            // The kernel states the mask size as a negative number: -4 tells the caller to ask
            // again with 4 words. A value of 0 or more is no such answer and is not kept.
            if (kept.link_mode_masks_nwords >= 0)
                return;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&kept);
            known.assign(bytes, bytes + sizeof kept);
            return;
        }
        if (asked == KernelWide::kFeatureCount) {
            ethtool_sset_info told{};
            std::memcpy(&told, answer.data(), sizeof told);
            if (told.sset_mask != (1ULL << ETH_SS_FEATURES))
                return;
        }
        known.assign(answer.begin(), answer.end());
    }

    // Guards the use of both sockets, m_kernelWide and m_sequence, so an ethtool request waits
    // while a dump is being read. CableTest and InterfaceHas do not take it.
    std::mutex m_mutex;
    std::array<std::vector<std::uint8_t>, static_cast<int>(KernelWide::kCount)> m_kernelWide;
    int m_ioctl;
    int m_netlink;
    std::uint32_t m_sequence = 0;
};

} // namespace

// error is a positive errno or 0. The kernel's text wins over the general one, which only fills in
// when refusal is empty.
Outcome KernelAnswer(int error, const std::string& refusal) {
    if (error == 0)
        return Outcome::Done();
    return Outcome::FromErrno(error, refusal.empty() ? std::string(std::strerror(error)) : refusal);
}

Outcome ChangeRoute(KernelRequests& kernel, std::span<const std::uint8_t> request) {
    std::vector<std::uint8_t> reply;
    std::string refusal;
    const int error = kernel.Route(request, reply, refusal);
    return KernelAnswer(error, refusal);
}

// Each call makes a new object with its own sockets and its own kept answers, so callers gain from
// those only by sharing one object.
std::unique_ptr<KernelRequests> SystemKernelRequests() {
    return std::make_unique<SystemRequests>();
}

} // namespace hardware::linuxhost
