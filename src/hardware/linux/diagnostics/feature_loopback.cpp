/*
 * Tests an adapter by switching its "loopback" feature on, sending one frame through a packet
 * socket and waiting for the same bytes to be received. LoopbackByFeature reads the settings,
 * applies a copy that differs in that one feature, lets LoopFrame do the exchange, and then
 * restores the settings whether the exchange worked or not. An Outcome tells whether the test
 * could be carried out, while passed tells whether the frame came back, so a frame that is lost is
 * a finished test with passed false.
 */
#include "hardware/linux/diagnostics/feature_loopback.h"

#include "hardware/linux/settings/device_settings.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace hardware::linuxhost {
namespace {

// The shortest Ethernet frame without its checksum: 14 bytes of header and 46 of payload.
constexpr size_t kFrameSize = 60;
constexpr std::uint32_t kTestFrameId = 0x1D9A4420;
constexpr auto kWaitForFrame = std::chrono::seconds(3);

// The lab's test frame: broadcast, from the interface, its length and the family's id.
std::array<std::uint8_t, kFrameSize> TestFrame(const MacAddress& source) {
    std::array<std::uint8_t, kFrameSize> frame{};
    std::fill_n(frame.begin(), 6, 0xFF);
    std::copy(source.begin(), source.end(), frame.begin() + 6);
    // The length is stored low byte first: 60 gives 0x3C, then 0x00. The id follows at byte 14 in
    // the host's byte order, and the bytes from 18 on stay zero.
    frame[12] = kFrameSize & 0xFF;
    frame[13] = kFrameSize >> 8;
    std::memcpy(frame.data() + 14, &kTestFrameId, sizeof kTestFrameId);
    return frame;
}

// Sends the frame and waits for it to come back to the interface.
Outcome LoopFrame(const std::string& interface, int index, const MacAddress& source, bool& passed) {
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0)
        return Outcome::FromErrno(errno, interface + ": no packet socket: " + std::strerror(errno));
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    // Binding to the index ties both the sending and the receiving to this one interface.
    address.sll_ifindex = index;
    Outcome result;
    const auto frame = TestFrame(source);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, frame.data(), frame.size(), 0) < 0) {
        result = Outcome::FromErrno(
            errno, interface + ": the test frame could not be sent: " + std::strerror(errno));
        ::close(fd);
        return result;
    }
    passed = false;
    // One deadline for the whole wait: other traffic also wakes the poll, and a fresh timeout for
    // each frame could keep the loop going without end on a busy network. After 1.2 s of unrelated
    // frames, 1800 ms are left.
    const auto deadline = std::chrono::steady_clock::now() + kWaitForFrame;
    std::array<std::uint8_t, 2048> received{};
    while (!passed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        sockaddr_ll from{};
        socklen_t fromSize = sizeof from;
        // The sender's address is asked for because its packet type tells the outgoing copy from a
        // received frame.
        const ssize_t got = ::recvfrom(fd, received.data(), received.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        // The frame as it left is seen too; only the one that came back counts.
        if (got >= static_cast<ssize_t>(kFrameSize) && from.sll_pkttype != PACKET_OUTGOING &&
            std::equal(frame.begin(), frame.end(), received.begin()))
            passed = true;
    }
    ::close(fd);
    return result;
}

} // namespace

Outcome LoopbackByFeature(KernelRequests& kernel, const std::string& interface, bool& passed) {
    const DeviceSettings current = ReadDeviceSettings(kernel, interface);
    if (!current.offloads || !current.linkLayer)
        return Outcome::Failed(ERROR_NOT_SUPPORTED, interface + ": its features cannot be read");
    // The settings as read stay untouched in current, since both the apply and the restore work
    // from the pair of old and new.
    DeviceSettings looped = current;
    auto feature =
        std::find_if(looped.offloads->changeable.begin(), looped.offloads->changeable.end(),
                     [](const Offload& f) { return f.name == "loopback"; });
    if (feature == looped.offloads->changeable.end())
        return Outcome::Failed(ERROR_NOT_SUPPORTED,
                               interface + ": its loopback feature cannot be switched");
    feature->on = true;
    if (Outcome on = ApplyDeviceSettings(kernel, interface, current, looped, {}); !on)
        return on;
    Outcome result =
        LoopFrame(interface, current.linkLayer->index, current.linkLayer->address, passed);
    // Runs after a failed exchange too, or the interface would stay looped; its outcome is added
    // to that of the test.
    result.Add(RestoreDeviceSettings(kernel, interface, current, looped, {}));
    return result;
}

} // namespace hardware::linuxhost
