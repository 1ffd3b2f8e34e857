// The simulated lab as a hardware source: the lab file says what is plugged in and what is
// broken; this object adds what a running machine has: PHY state, auto-negotiation that takes
// its time, counters that advance with the clock, frames looped back, devices restarted with
// the values in their driver keys.
#pragma once

#include "hardware/hardware_source.h"
#include "hardware/sim/lab_file.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace hardware::sim {

class LabSource : public HardwareSource {
public:
    // How long auto-negotiation takes after the PHY returns to normal or the device restarts.
    static constexpr std::uint64_t kNwayMs = 1500;
    static constexpr unsigned kLoopbackRegister = 11;
    static constexpr std::uint16_t kLoopbackMode = 2;
    static constexpr std::uint32_t kLinkRegister = 0x6C;
    static constexpr std::uint8_t kLinkBit = 0x02;

    explicit LabSource(std::filesystem::path labFile);

    std::string Problem() override;
    bool ReadPciConfig(unsigned bus, unsigned device, PciConfigSpace& space) override;
    bool ReadStationAddress(std::uint32_t ioBase, MacAddress& mac) override;
    bool ReadRegister(std::uint32_t port, std::uint8_t& value) override;
    bool WriteRegister(std::uint32_t port, std::uint8_t value) override;
    bool ReadPhy(std::uint32_t ioBase, unsigned reg, std::uint16_t& value) override;
    bool WritePhy(std::uint32_t ioBase, unsigned reg, std::uint16_t value) override;
    bool RunSelfTest(std::uint32_t ioBase, SelfTest test, std::uint32_t& result) override;
    bool RestartNway(std::uint32_t ioBase) override;
    bool IsNwayComplete(std::uint32_t ioBase, bool& complete) override;
    NetworkDeviceList NetworkDevices() override;
    bool CurrentAddress(const std::string& instanceId, MacAddress& mac) override;
    bool MediaConnected(const std::string& instanceId, bool& connected) override;
    bool LinkSpeedMbps(const std::string& instanceId, std::uint32_t& mbps) override;
    bool ReadCounter(const std::string& instanceId, Counter counter, CounterValue& value) override;
    DWORD TransmitFrame(const std::string& instanceId, const Frame& frame) override;
    void SetFrameReceiver(const std::string& instanceId,
                          std::function<void(const Frame&)> receiver) override;
    DWORD AcceptInstallParams(const std::string& instanceId, DWORD scope) override;
    DWORD RestartDevice(const std::string& instanceId) override;
    std::optional<std::string> Ipv4Address(const MacAddress& mac) override;
    // How often the device was restarted by the device installer in this process.
    int RestartCount(const std::string& instanceId);

private:
    // What the device's driver took up from its driver key at its last start.
    struct Settings {
        MacAddress currentAddress{};
        std::uint32_t speedMbps = 0;
        std::uint32_t maxFrameSize = 1514;
    };

    // What runs on a device, kept by this process.
    struct DeviceState {
        bool started = false;
        int restarts = 0;
        Settings settings;
        std::array<std::uint16_t, 32> phy{};
        std::uint64_t nwayStartMs = 0;
        std::uint64_t startedAtMs = 0; // counters count from here
        std::function<void(const Frame&)> receiver;
    };

    DeviceState& StateOf(const LabNetworkDevice& device);
    void StartDevice(const LabNetworkDevice& device, DeviceState& state);
    bool Loopback(const DeviceState& state) const;
    bool NwayComplete(const LabNetworkDevice& device, const DeviceState& state) const;
    bool LinkUp(const LabNetworkDevice& device, DeviceState& state);
    // The network device behind a controller's I/O base (or a port within its range).
    const LabNetworkDevice* DeviceAtPort(const IndexedLab& lab, std::uint32_t port) const;
    // Runs act(device, state) under the lock; false when there is no such device.
    template <class Act> bool WithDevice(const std::string& instanceId, Act act);
    template <class Act> bool WithDeviceAtPort(std::uint32_t port, Act act);

    LabFile m_file;
    std::recursive_mutex m_mutex;
    std::unordered_map<std::string, DeviceState> m_devices; // by instance id
    std::map<std::uint32_t, std::uint8_t> m_registers;      // by port
    // The device list of the lab it was made from, made again only when the lab changes.
    std::shared_ptr<const IndexedLab> m_listedLab;
    NetworkDeviceList m_deviceList;
};

} // namespace hardware::sim
