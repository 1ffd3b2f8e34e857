/*
 * Serves the packet protocol's device: OID queries and sets, options, and frames in both
 * directions. Open finds the adapter by the name after the prefix and makes a binding, which has
 * its own filter, frame queue and pending reads. The first non-zero filter set for an adapter
 * makes the driver listen to it; arriving frames then go from the source through Deliver to each
 * binding of that adapter, where the filter decides and a waiting read is completed. Driver and
 * bindings have separate mutexes, and Deliver releases the driver's before it calls a binding.
 */
#include "drivers/packet_driver.h"

#include "drivers/io_buffer.h"
#include "drivers/request_log.h"
#include "hardware/selection/hardware_selection.h"

#include "platform/registry/reg_tree.h"

#include <array>
#include <list>
#include <span>
#include <string_view>

namespace drivers {
namespace {

// Bounds the memory of a binding nobody reads from: the 65th waiting frame pushes out the oldest.
constexpr size_t kReceiveQueueLimit = 64;

// Applies the NDIS filter bits to the destination address at the start of the frame. Promiscuous
// mode comes first and takes even a frame too short to hold an address; a filter of 0 takes
// nothing.
bool Takes(DWORD filter, const hardware::Frame& frame, const hardware::MacAddress& station) {
    if (filter & NDIS_PACKET_TYPE_PROMISCUOUS)
        return true;
    if (frame.size() < station.size())
        return false;
    const bool broadcast = std::all_of(frame.begin(), frame.begin() + station.size(),
                                       [](BYTE b) { return b == 0xFF; });
    // Decided before the multicast test, because FF:FF:FF:FF:FF:FF has the group bit set too and
    // would otherwise pass as multicast.
    if (broadcast)
        return (filter & NDIS_PACKET_TYPE_BROADCAST) != 0;
    // The lowest bit of the first byte marks a group address, as in 01:00:5E:00:00:01. No list of
    // groups is kept, so either multicast bit admits them all.
    if (frame[0] & 1)
        return (filter & (NDIS_PACKET_TYPE_MULTICAST | NDIS_PACKET_TYPE_ALL_MULTICAST)) != 0;
    return (filter & NDIS_PACKET_TYPE_DIRECTED) &&
           std::equal(station.begin(), station.end(), frame.begin());
}

} // namespace

// One open of an adapter's device.
class PacketBinding : public platform::DeviceObject {
public:
    // The device's instance id is read from the list it was found in, which the binding keeps.
    PacketBinding(std::shared_ptr<PacketDriver> driver, hardware::NetworkDeviceList devices,
                  const hardware::NetworkDeviceInfo& device, std::string_view deviceName)
        : m_driver(std::move(driver)), m_devices(std::move(devices)),
          m_instanceId(device.instanceId), m_deviceName(deviceName) {}

    // Handle works on a copy in place, and the answer is copied out only on success. The caller's
    // input therefore stays intact for the log even when both directions share one buffer.
    DWORD IoControl(DWORD code, const BYTE* input, DWORD inputSize, BYTE* output, DWORD outputSize,
                    DWORD& returned) override {
        // Requests are small: their copy is on the stack unless one is not.
        constexpr DWORD kRoomOnStack = 256;
        std::array<BYTE, kRoomOnStack> onStack;
        std::vector<BYTE> onHeap;
        BYTE* room = onStack.data();
        if (inputSize > kRoomOnStack) {
            onHeap.resize(inputSize);
            room = onHeap.data();
        }
        if (inputSize)
            std::memcpy(room, input, inputSize);
        const std::span<BYTE> block(room, inputSize);
        DWORD produced = 0;
        const DWORD error = Handle(code, block, outputSize, produced);
        m_driver->Log().Add(LoggedRequest::Kind::IoControl, m_deviceName, code, {input, inputSize},
                            outputSize, error);
        if (error != ERROR_SUCCESS)
            return error;
        // Sets and options produce nothing and leave the output alone. A query produces as many
        // bytes as its block has, which Oid has already checked against the output size.
        if (produced)
            std::memcpy(output, block.data(), produced);
        returned = produced;
        return ERROR_SUCCESS;
    }

    // The read joins the end of the queue, so reads are served in the order they were made. If a
    // frame is already waiting, the request completes before this returns.
    void StartRead(const std::shared_ptr<platform::IoRequest>& request) override {
        Log(LoggedRequest::Kind::Read, {}, request->Length());
        std::lock_guard lock(m_mutex);
        m_pendingReads.push_back(request);
        DeliverQueued();
    }

    void StartWrite(const std::shared_ptr<platform::IoRequest>& request) override {
        hardware::Frame frame(request->Buffer(), request->Buffer() + request->Length());
        Log(LoggedRequest::Kind::Write, frame, 0);
        // No lock is held here: a frame that comes back during the call passes through Deliver and
        // Receive, which take the mutexes themselves.
        const DWORD error = m_driver->Source().TransmitFrame(m_instanceId, frame);
        request->Complete(error, error == ERROR_SUCCESS ? request->Length() : 0);
    }

    // Only takes the request off the queue and does not complete it. One already served is no
    // longer there, and nothing happens.
    void Cancel(const std::shared_ptr<platform::IoRequest>& request) override {
        std::lock_guard lock(m_mutex);
        std::erase(m_pendingReads, request);
    }

    void Closed() override { m_driver->Unbind(this); }
    const std::string& InstanceId() const { return m_instanceId; }

    // A frame that came back to the adapter.
    void Receive(const hardware::Frame& frame, const hardware::MacAddress& station) {
        std::lock_guard lock(m_mutex);
        // The filter starts at 0, so a binding gathers no frames until its client has set one.
        if (!Takes(m_filter, frame, station))
            return;
        if (m_frames.size() >= kReceiveQueueLimit)
            m_frames.pop_front();
        m_frames.push_back(frame);
        DeliverQueued();
    }

private:
    // Reads and writes are recorded as they start, with code 0 and ERROR_SUCCESS whatever their
    // outcome.
    void Log(LoggedRequest::Kind kind, std::span<const BYTE> input, DWORD outputSize) {
        m_driver->Log().Add(kind, m_deviceName, 0, input, outputSize, ERROR_SUCCESS);
    }

    // Called with m_mutex held. A frame larger than the buffer offered fills it and ends the
    // read with ERROR_MORE_DATA; nothing is written past the buffer.
    void DeliverQueued() {
        // Pairs the oldest frame with the oldest read until one queue is empty, so frames and
        // reads are never both left waiting. Complete runs under the mutex, which is not
        // recursive: what it sets off on this thread must not call back into this binding's locked
        // methods.
        while (!m_frames.empty() && !m_pendingReads.empty()) {
            auto request = m_pendingReads.front();
            m_pendingReads.pop_front();
            const hardware::Frame frame = std::move(m_frames.front());
            m_frames.pop_front();
            // A 1514-byte frame for a 1000-byte buffer delivers 1000 bytes. The other 514 are
            // lost, since the frame has already left the queue and the next read gets the next
            // frame.
            const DWORD size = std::min<DWORD>(static_cast<DWORD>(frame.size()), request->Length());
            std::memcpy(request->Buffer(), frame.data(), size);
            request->Complete(size < frame.size() ? ERROR_MORE_DATA : ERROR_SUCCESS, size);
        }
    }

    DWORD Handle(DWORD code, std::span<BYTE> block, DWORD outputSize, DWORD& produced) {
        switch (code) {
        case IOCTL_PACKET_SET_OID:
        case IOCTL_PACKET_QUERY_OID:
            return Oid(code == IOCTL_PACKET_SET_OID, block, outputSize, produced);
        case IOCTL_PACKET_CONTROL2:
            return block.empty() ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
        case IOCTL_PACKET_SET_OPTION:
            // The three sizes are those of a code alone, a code with a value, and a code with an
            // address.
            if (block.size() != protocol::kOptionCodeSize &&
                block.size() != protocol::kOptionValueSize &&
                block.size() != protocol::kOptionAddressSize)
                return ERROR_INVALID_PARAMETER;
            // Reads already pending stay queued and wait for new frames. Other codes are accepted
            // without effect.
            if (WordAt(block, 0) == 1) { // start afresh: drop what was received
                std::lock_guard lock(m_mutex);
                m_frames.clear();
            }
            return ERROR_SUCCESS;
        default:
            return ERROR_INVALID_FUNCTION;
        }
    }

    // Word 0 is the OID, word 1 the length of the data, and the data follows the header. Only the
    // packet filter can be set.
    DWORD Oid(bool set, std::span<BYTE> block, DWORD outputSize, DWORD& produced) {
        if (block.size() < protocol::kOidHeaderSize)
            return ERROR_INVALID_PARAMETER;
        const DWORD oid = WordAt(block, 0), length = WordAt(block, 1);
        // The length is compared with what remains after the header, not added to it, so a huge
        // value such as 0xFFFFFFFF cannot wrap past the check. The client's 15-byte block for 4
        // data bytes leaves 7 and passes.
        if (length > block.size() - protocol::kOidHeaderSize || outputSize < block.size())
            return ERROR_INVALID_PARAMETER;
        if (set) {
            if (oid != OID_GEN_CURRENT_PACKET_FILTER)
                return ERROR_NOT_SUPPORTED;
            if (length < 4)
                return ERROR_INSUFFICIENT_BUFFER;
            const DWORD filter = WordAt(block, 2);
            {
                // The lock ends with this block, before Listen takes the driver's mutex, so the
                // two are not held together.
                std::lock_guard lock(m_mutex);
                m_filter = filter;
            }
            // A filter of 0 does not stop the driver listening; the binding just refuses the
            // frames from then on.
            if (filter != 0)
                m_driver->Listen(m_instanceId);
            produced = 0;
            return ERROR_SUCCESS;
        }
        OidValue value;
        if (DWORD error = QueryValue(oid, value); error != ERROR_SUCCESS)
            return error;
        // A 64-bit counter fits a 4-byte request with its low half, as NDIS gives it.
        if (value.size == 8 && length >= 4 && length < 8)
            value.size = 4;
        // By now a wide counter asked for with 4 bytes has been cut: 0x100000005 is answered as 5.
        // With a length of 3 it is refused here.
        if (value.size > length)
            return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(block.data() + protocol::kOidHeaderSize, value.bytes.data(), value.size);
        // Tells the client how much of the data area was filled, for instance 4 when it offered 8.
        // The whole block still goes back.
        PutWord(block, 1, static_cast<DWORD>(value.size));
        produced = static_cast<DWORD>(block.size());
        return ERROR_SUCCESS;
    }

    // What an OID query answers: at most a 64-bit counter.
    struct OidValue {
        std::array<BYTE, 8> bytes{};
        size_t size = 0;
    };

    DWORD QueryValue(DWORD oid, OidValue& value) {
        hardware::HardwareSource* source = &m_driver->Source();
        // Copies the low bytes of the number, which come first in memory on a little-endian
        // machine.
        auto word = [&](std::uint64_t number, size_t bytes) {
            value.size = bytes;
            std::memcpy(value.bytes.data(), &number, bytes);
        };
        switch (oid) {
        case OID_802_3_CURRENT_ADDRESS: {
            hardware::MacAddress mac;
            if (!source->CurrentAddress(m_instanceId, mac))
                return ERROR_GEN_FAILURE;
            static_assert(sizeof mac <= sizeof value.bytes);
            std::memcpy(value.bytes.data(), mac.data(), mac.size());
            value.size = mac.size();
            return ERROR_SUCCESS;
        }
        case OID_GEN_MEDIA_CONNECT_STATUS: {
            bool connected = false;
            if (!source->MediaConnected(m_instanceId, connected))
                return ERROR_GEN_FAILURE;
            word(connected ? protocol::kMediaConnected : protocol::kMediaDisconnected, 4);
            return ERROR_SUCCESS;
        }
        case OID_GEN_LINK_SPEED: {
            std::uint32_t mbps = 0;
            if (!source->LinkSpeedMbps(m_instanceId, mbps))
                return ERROR_GEN_FAILURE;
            // Widened before multiplying, so the product is formed in 64 bits; the low 4 bytes are
            // the answer.
            word(static_cast<std::uint64_t>(mbps) * protocol::kLinkSpeedUnitsPerMbps, 4);
            return ERROR_SUCCESS;
        }
        case OID_GEN_CURRENT_PACKET_FILTER: {
            // The filter may be set from another thread, so it is read under the mutex that guards
            // its writing.
            std::lock_guard lock(m_mutex);
            word(m_filter, 4);
            return ERROR_SUCCESS;
        }
        case OID_GEN_XMIT_OK:
        case OID_GEN_RCV_OK:
        case OID_GEN_XMIT_ERROR:
        case OID_GEN_RCV_ERROR: {
            hardware::CounterValue counter;
            // The index is cast straight to hardware::Counter, so the order of that enumeration
            // and of CounterIndex must stay the same.
            const int index = protocol::CounterIndex(oid);
            if (index < 0 ||
                !source->ReadCounter(m_instanceId, static_cast<hardware::Counter>(index), counter))
                return ERROR_GEN_FAILURE;
            word(counter.value, counter.wide ? 8 : 4);
            return ERROR_SUCCESS;
        }
        default:
            return ERROR_NOT_SUPPORTED;
        }
    }

    // Keeps the driver alive while a binding exists. The driver holds its bindings weakly, so the
    // two do not keep each other alive.
    std::shared_ptr<PacketDriver> m_driver;
    const hardware::NetworkDeviceList m_devices;
    const std::string& m_instanceId; // in m_devices
    const std::string m_deviceName;
    // Guards the filter and both queues; the members above it do not change after construction.
    std::mutex m_mutex;
    DWORD m_filter = 0;
    // Lists: an open that only asks questions allocates no queue.
    std::list<hardware::Frame> m_frames;
    std::list<std::shared_ptr<platform::IoRequest>> m_pendingReads;
};

PacketDriver::PacketDriver(std::shared_ptr<hardware::HardwareSource> source)
    : m_source(std::move(source)), m_log(RequestLogOf(protocol::kPacketServiceName)) {}

// The prefix alone is no name: at least one character must follow it to identify an adapter.
bool PacketDriver::MayName(std::string_view name) const {
    const std::string_view prefix = kPacketDevicePrefix;
    return name.size() > prefix.size() &&
           platform::NoCaseEquals(name.substr(0, prefix.size()), prefix);
}

std::shared_ptr<platform::DeviceObject> PacketDriver::Open(std::string_view name) {
    if (!MayName(name))
        return nullptr;
    const hardware::NetworkDeviceList devices = m_source->NetworkDevices();
    const hardware::NetworkDeviceInfo* device =
        devices->FindByNetCfg(name.substr(std::string_view(kPacketDevicePrefix).size()));
    if (!device)
        return nullptr;
    // shared_from_this requires that the driver itself is owned by a shared_ptr.
    auto binding = std::make_shared<PacketBinding>(shared_from_this(), devices, *device, name);
    std::lock_guard lock(m_mutex);
    // The plain pointer identifies the entry for Unbind even when the weak one has expired.
    m_bindings.push_back(Bound{binding.get(), binding});
    return binding;
}

// Registers one receiver per adapter however many bindings set a filter, and it stays registered
// after they close. The mutex is held during registration, so the source must not deliver a frame
// from inside that call: Deliver takes the same mutex.
void PacketDriver::Listen(const std::string& instanceId) {
    std::lock_guard lock(m_mutex);
    if (!m_listening.insert(instanceId).second)
        return;
    // A weak reference, so that the source does not keep the driver alive; a frame arriving after
    // the driver is gone is dropped.
    std::weak_ptr<PacketDriver> self = weak_from_this();
    m_source->SetFrameReceiver(instanceId, [self, instanceId](const hardware::Frame& frame) {
        if (auto driver = self.lock())
            driver->Deliver(instanceId, frame);
    });
}

void PacketDriver::Deliver(const std::string& instanceId, const hardware::Frame& frame) {
    // Stays zero if the source supplies no address; broadcast and multicast frames can still be
    // matched then.
    hardware::MacAddress station{};
    m_source->CurrentAddress(instanceId, station);
    // Bindings are gathered as shared pointers under the lock and called after it is released.
    // They cannot be destroyed in between, and a slow receiver does not hold up Open or Unbind.
    std::vector<std::shared_ptr<PacketBinding>> receivers;
    {
        std::lock_guard lock(m_mutex);
        for (const Bound& bound : m_bindings)
            if (auto binding = bound.weak.lock(); binding && binding->InstanceId() == instanceId)
                receivers.push_back(std::move(binding));
    }
    for (const auto& binding : receivers)
        binding->Receive(frame, station);
}

// Also sweeps out entries whose binding has already been destroyed.
void PacketDriver::Unbind(PacketBinding* binding) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_bindings, [binding](const Bound& bound) {
        return bound.binding == binding || bound.weak.expired();
    });
}

} // namespace drivers
