// NetXfr, the protocol driver: one device "\\.\VNLPKT_<NetCfgInstanceId>" per network device.
// Each open is a binding with its own packet filter; it answers OID queries and sets, driver
// commands, and carries raw frames with overlapped reads and writes.
#pragma once

#include "drivers/request_log.h"
#include "hardware/hardware_source.h"
#include "protocol/driver_protocol.h"

#include "platform/kernel/kernel_driver.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace drivers {

constexpr DWORD NDIS_PACKET_TYPE_DIRECTED = 0x01;
constexpr DWORD NDIS_PACKET_TYPE_MULTICAST = 0x02;
constexpr DWORD NDIS_PACKET_TYPE_ALL_MULTICAST = 0x04;
constexpr DWORD NDIS_PACKET_TYPE_BROADCAST = 0x08;
constexpr DWORD NDIS_PACKET_TYPE_PROMISCUOUS = 0x20;

class PacketBinding;

class PacketDriver : public platform::KernelDriver,
                     public std::enable_shared_from_this<PacketDriver> {
public:
    // A driver serves the hardware the program chose as it started.
    explicit PacketDriver(std::shared_ptr<hardware::HardwareSource> source);

    std::shared_ptr<platform::DeviceObject> Open(std::string_view name) override;
    bool MayName(std::string_view name) const override;
    hardware::HardwareSource& Source() const { return *m_source; }
    // The service's request log, found once for the driver's life.
    RequestLog& Log() const { return m_log; }

    // Hands a frame that came back to a network device to every binding whose filter takes it.
    void Deliver(const std::string& instanceId, const hardware::Frame& frame);
    void Unbind(PacketBinding* binding);
    // Frames are taken from the device once a binding's filter wants some: until then every
    // frame would be dropped, and an open that only asks questions costs no socket.
    void Listen(const std::string& instanceId);

private:
    const std::shared_ptr<hardware::HardwareSource> m_source;
    RequestLog& m_log;
    std::mutex m_mutex;
    // Every open binding, in one list: a start opens each adapter once, and frames are few.
    struct Bound {
        const PacketBinding* binding; // compared only
        std::weak_ptr<PacketBinding> weak;
    };
    std::vector<Bound> m_bindings;
    std::set<std::string> m_listening; // instance ids whose frames are taken
};

} // namespace drivers
