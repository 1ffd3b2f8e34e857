// The settings of this host's interfaces and the advanced properties they describe, kept between
// reads and read again only once the kernel announced a change: ethtool's monitor group tells of
// every change of offloads, rings, channels, flow control, link modes and wake-on-LAN, and the
// route socket of every change of a link (MTU, address, up or down). A page that refreshes them
// while shown then asks the kernel nothing while nothing changes. Without the announcements (an
// old kernel, a refused socket) every read asks the kernel.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/linux/settings/host_params.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct DescribedSettings {
    DeviceSettings device;
    std::vector<HostParam> params;
};

class SettingsWatch {
public:
    explicit SettingsWatch(KernelRequests& kernel);
    ~SettingsWatch();
    SettingsWatch(const SettingsWatch&) = delete;
    SettingsWatch& operator=(const SettingsWatch&) = delete;

    std::shared_ptr<const DescribedSettings> Read(const std::string& interface);

private:
    // True when an announcement came since the last look (or may have been lost).
    bool Announced();

    KernelRequests& m_kernel;
    std::mutex m_mutex;
    std::vector<int> m_sockets; // ethtool's monitor group and the route socket's link group
    std::map<std::string, std::shared_ptr<const DescribedSettings>> m_known; // by interface
};

} // namespace hardware::linuxhost
