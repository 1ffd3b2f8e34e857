// The host source on real kernel objects: a veth pair in a network namespace that the test
// makes for itself (with its own sysfs), so that nothing it does reaches this machine's own
// interfaces. Needs root; skipped otherwise.
#include "hardware/linux/changes/change_files.h"
#include "hardware/linux/host_source.h"
#include "hardware/linux/inventory/host_installation.h"
#include "hardware/linux/inventory/instance_ids.h"
#include "hardware/linux/kernel/sysfs_bus.h"
#include "hardware/registry_writer.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry/registry_text.h"

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hardware::linuxhost::ReadSysfsLine;

using hardware::linuxhost::HostSource;

// Runs body in a child process with a network and a mount namespace of its own and sysfs
// mounted again inside them. Returns what the body found wrong, empty when nothing.
std::string InOwnNetworkNamespace(const std::function<std::string()>& body) {
    // The pipe is made before the fork so that both processes hold it. It is the way back for the
    // result, since the child's memory, and any test failure recorded there, is lost to the
    // parent.
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    // Only the child moves into the new namespaces; the test process stays in the machine's own.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string found;
        // The order matters. The mounts are made private before sysfs is mounted, or the new mount
        // could spread to the machine's own tree, and sysfs shows the network namespace it is
        // mounted from, so unshare comes first.
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
            found = std::string("cannot make a namespace: ") + std::strerror(errno);
        else
            found = body();
        // The child leaves with _exit, which skips the exit handlers and the output buffers it
        // copied from the test process.
        [[maybe_unused]] auto written = ::write(report[1], found.data(), found.size());
        ::_exit(0);
    }
    ::close(report[1]);
    // The parent has closed its own writing end by now; otherwise the read below would never see
    // the end of the data. Reading comes before waitpid because a child with a long report would
    // block on a full pipe.
    std::string found;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, static_cast<size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed has reported nothing, and an empty report means success, so the signal
    // is added to the text.
    if (!WIFEXITED(status))
        found += " (the child ended by a signal)";
    return found;
}

// True only when the shell ends with status 0, which for commands joined by && means that all of
// them succeeded.
bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Two connected interfaces, both up: what one sends, the other receives.
bool MakeVethPair(const std::string& name, const std::string& peer) {
    return Shell("ip link add " + name + " type veth peer name " + peer + " && ip link set " +
                 name + " up && ip link set " + peer + " up");
}

// Sends frames out of one interface, as another program on the wire would.
bool SendFrames(const std::string& interface, int count) {
    // Protocol 0 makes this a socket for sending only: it receives no frames itself.
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    // The name is looked up in the namespace of the calling process, so this must run inside the
    // test's own namespace.
    address.sll_ifindex = static_cast<int>(::if_nametoindex(interface.c_str()));
    address.sll_halen = ETH_ALEN;
    // 60 bytes is the shortest Ethernet frame without its checksum. The payload stays zero, so
    // byte 14 is 0, which tells these frames from the one marked with 0x01 in a later test.
    std::array<unsigned char, 60> frame{};
    std::fill_n(frame.begin(), 6, 0xFF); // broadcast
    frame[6] = 0x02;                     // a local source address
    frame[12] = 0x88, frame[13] = 0xB5;  // the local experimental ethertype
    bool sent = true;
    // Stops at the first frame that fails or goes out short, so true means that all of them were
    // sent.
    for (int i = 0; i < count && sent; ++i)
        sent = ::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&address),
                        sizeof address) == static_cast<ssize_t>(frame.size());
    ::close(fd);
    return sent;
}

// Interface names of the devices the source lists at this moment, taken back out of the instance
// ids.
std::vector<std::string> Listed(HostSource& host) {
    std::vector<std::string> names;
    const hardware::NetworkDeviceList devices = host.NetworkDevices();
    for (const auto& info : *devices)
        names.push_back(hardware::linuxhost::InterfaceOfInstance(info.instanceId));
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class HostNamespaceTest : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, but TearDown still runs, so it must cope
    // with folders that were never made.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a network namespace needs root";
        // The machine's settings and change files in folders of the test's own, not this
        // machine's.
        ::setenv("PROBIX_MACHINE_SETTINGS", (m_folder + "-settings").c_str(), 1);
        hardware::linuxhost::SetInterfaceChangeFolderForTests(m_folder + "-run");
    }
    void TearDown() override {
        ::unsetenv("PROBIX_MACHINE_SETTINGS");
        hardware::linuxhost::SetInterfaceChangeFolderForTests("/run/probix4420");
        std::filesystem::remove_all(m_folder);
        std::filesystem::remove_all(m_folder + "-run");
        std::filesystem::remove(m_folder + "-settings");
    }
    // A machine folder of the test's own, for the driver keys a restart reads and writes.
    const std::string& Folder() const { return m_folder; }

private:
    // The process id keeps two runs at the same time apart. The name is set before the fork, so
    // the child writes where the parent's TearDown cleans up.
    std::string m_folder =
        (std::filesystem::temp_directory_path() / ("probix-ns-" + std::to_string(::getpid())))
            .string();
};

// Findings are collected in one text and the test goes on, except where a later step could not
// work without the earlier one.
TEST_F(HostNamespaceTest, AVethPairIsSeenCountedRestartedAndFollowed) {
    const std::string found = InOwnNetworkNamespace([&] {
        std::ostringstream wrong;
        platform::SetMachineFolder(Folder());
        if (!MakeVethPair("pbxa", "pbxb"))
            return std::string("cannot make the veth pair");
        HostSource host;
        // With the virtual clock the next counter refresh comes by advancing the time below, not
        // by waiting.
        platform::UseVirtualClock();
        const std::string a = "LINUX\\NET\\pbxa";

        // Seen: not a PCI device, with its MAC.
        const hardware::NetworkDeviceList listed = host.NetworkDevices();
        const auto& devices = *listed;
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const auto& info) { return info.instanceId == a; });
        if (it == devices.end())
            return std::string("pbxa is not listed");
        if (it->busType == protocol::kPciBusType)
            wrong << "pbxa has the PCI bus type; ";
        if (Has(Listed(host), "lo"))
            wrong << "loopback is listed; ";
        hardware::MacAddress mac{};
        // Room for 17 characters and the ending zero. If no address can be read the text stays
        // empty, and the comparison with sysfs reports it.
        char text[18] = {};
        if (host.CurrentAddress(a, mac))
            std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1],
                          mac[2], mac[3], mac[4], mac[5]);
        if (text != ReadSysfsLine("/sys/class/net/pbxa/address"))
            wrong << "MAC " << text << " is not sysfs's; ";

        // Counted: frames sent on the peer arrive on pbxa's counter.
        hardware::CounterValue before, after;
        host.ReadCounter(a, hardware::Counter::RcvOk, before);
        if (!SendFrames("pbxb", 5))
            wrong << "cannot send on pbxb; ";
        platform::AdvanceClock(200); // the next refresh
        host.ReadCounter(a, hardware::Counter::RcvOk, after);
        // At least five more, not exactly five, since the kernel may send frames of its own over a
        // new link: from 3, anything from 8 up passes.
        if (after.value < before.value + 5 || !after.wide)
            wrong << "received " << before.value << " then " << after.value << "; ";

        // Restarted with nothing set: the running interface is left alone.
        const std::string changes = ReadSysfsLine("/sys/class/net/pbxa/carrier_changes");
        if (host.RestartDevice(a) != ERROR_SUCCESS)
            wrong << "the restart failed; ";
        // sysfs writes the flags in hexadecimal with a 0x prefix, which stoul accepts in base 16.
        if ((std::stoul(ReadSysfsLine("/sys/class/net/pbxa/flags"), nullptr, 16) & IFF_UP) == 0)
            wrong << "pbxa is not up after the restart; ";
        if (ReadSysfsLine("/sys/class/net/pbxa/carrier_changes") != changes)
            wrong << "the carrier went down for nothing; ";

        // Followed: a device that appears, and one that goes.
        Shell("ip link add pbxc type veth peer name pbxd");
        if (!Has(Listed(host), "pbxc"))
            wrong << "a new device is not seen; ";
        // Deleting one end of a veth pair removes the other as well, so both names must be gone.
        Shell("ip link del pbxb");
        const auto now = Listed(host);
        if (Has(now, "pbxa") || Has(now, "pbxb"))
            wrong << "a device that went is still listed; ";
        platform::UseRealClock();
        return wrong.str();
    });
    EXPECT_EQ(found, "");
}

std::string KeyOf(const std::string& interface);

TEST_F(HostNamespaceTest, OwnFramesAreNotReceivedAndAMissingRightIsNamed) {
    const std::string found = InOwnNetworkNamespace([&] {
        std::ostringstream wrong;
        platform::SetMachineFolder(Folder());
        if (!MakeVethPair("pbxa", "pbxb"))
            return std::string("cannot make the veth pair");
        HostSource host;
        const std::string a = "LINUX\\NET\\pbxa";
        // The receiver runs on another thread than this body, so the list of frames is shared
        // under the mutex.
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<hardware::Frame> received;
        host.SetFrameReceiver(a, [&](const hardware::Frame& frame) {
            std::lock_guard lock(mutex);
            received.push_back(frame);
            arrived.notify_all();
        });
        // All bytes are 0xFF, which makes it a broadcast, apart from the ethertype and the mark
        // 0x01 in byte 14 by which it is recognised below.
        hardware::Frame own(60, 0xFF);
        own[12] = 0x88, own[13] = 0xB5, own[14] = 0x01;
        if (host.TransmitFrame(a, own) != ERROR_SUCCESS)
            wrong << "cannot send on pbxa; ";
        // The peer's frame comes after ours: once it is in, ours would have been too.
        SendFrames("pbxb", 1);
        {
            std::unique_lock lock(mutex);
            if (!arrived.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return !received.empty(); }))
                return wrong.str() + "the peer's frame never arrived";
            for (const auto& frame : received)
                if (frame.size() > 14 && frame[14] == 0x01)
                    wrong << "pbxa's own frame was taken for a received one; ";
        }
        // The receiver refers to variables of this body, so it is taken away once they have
        // served.
        host.SetFrameReceiver(a, nullptr);

        // Without CAP_NET_ADMIN the restart of a value set fails and says which right it lacks.
        host.SyncMachineFolder();
        const std::string key = KeyOf("pbxa");
        // Gives the restart something to apply. With nothing set it would leave the interface
        // alone and succeed, as the test before this one shows, and no right would be missing.
        hardware::RegistryWriter().Text(hardware::DriverKeyPath(key), "MTU", "9000");
        // Done while still root: the new account must be able to use the folder, so that the
        // refusal comes from the kernel and not from the files.
        Shell("chown -R 65534:65534 '" + Folder() + "'");
        // The group changes first, because after setuid the process may no longer do it. Leaving
        // root this way also drops CAP_NET_ADMIN. Only the child is affected, so TearDown still
        // runs as root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return wrong.str() + "cannot become another account";
        if (host.RestartDevice(a) != ERROR_ACCESS_DENIED)
            wrong << "the restart did not fail as denied; ";
        // The text must contain the interface's name as well as the right, so a fixed phrase for
        // the error code would not pass.
        const std::string why = platform::DescribeError(ERROR_ACCESS_DENIED);
        if (why.find("CAP_NET_ADMIN") == std::string::npos || why.find("pbxa") == std::string::npos)
            wrong << "the refusal does not name the right: " << why << "; ";
        // A restart that is refused must not stop halfway, with the interface taken down and not
        // brought up again.
        if ((std::stoul(ReadSysfsLine("/sys/class/net/pbxa/flags"), nullptr, 16) & IFF_UP) == 0)
            wrong << "pbxa was left down; ";
        return wrong.str();
    });
    EXPECT_EQ(found, "");
}

// If binding did wait, this test would hang rather than report a finding, since nothing here puts
// a time limit on the second SetFrameReceiver.
TEST_F(HostNamespaceTest, BindingOneInterfaceNeverWaitsForAnothersFrames) {
    const std::string found = InOwnNetworkNamespace([&] {
        platform::SetMachineFolder(Folder());
        if (!MakeVethPair("pbxa", "pbxb") || !MakeVethPair("pbxc", "pbxd"))
            return std::string("cannot make the veth pairs");
        HostSource host;
        // A receiver that takes a lock its binder holds, as the packet driver's does.
        std::mutex driver, arrivedMutex;
        std::condition_variable arrived;
        bool entered = false;
        host.SetFrameReceiver("LINUX\\NET\\pbxa", [&](const hardware::Frame&) {
            {
                std::lock_guard lock(arrivedMutex);
                // Set before the receiver asks for the driver lock, so once the body sees it, the
                // receiver is already inside and about to block.
                entered = true;
            }
            arrived.notify_all();
            std::lock_guard lock(driver);
        });
        // Taken before the frame is sent; otherwise the receiver could run through without ever
        // being held up.
        std::unique_lock held(driver);
        SendFrames("pbxb", 1);
        {
            std::unique_lock lock(arrivedMutex);
            if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }))
                return std::string("the frame never arrived");
        }
        // Bound while pbxa's frame waits for the lock held here: must not wait for it.
        host.SetFrameReceiver("LINUX\\NET\\pbxc", [](const hardware::Frame&) {});
        // Released before pbxa is unbound, because its receiver is still waiting for this lock.
        held.unlock();
        host.SetFrameReceiver("LINUX\\NET\\pbxa", nullptr);
        return std::string();
    });
    EXPECT_EQ(found, "");
}

// The value a described setting holds; empty when the device offers none of that name.
std::string ParamValue(const hardware::linuxhost::DescribedSettings& settings,
                       const std::string& name) {
    // The first setting of that name counts. An empty result can also mean that the setting exists
    // with an empty value.
    for (const auto& param : settings.params)
        if (param.name == name)
            return param.value;
    return {};
}

// Comparing the returned handles, not their contents, shows whether the source handed out the same
// result again or built a new one.
TEST_F(HostNamespaceTest, ListingsAndSettingsAreTakenAgainOnlyOnceTheKernelToldOfAChange) {
    const std::string found = InOwnNetworkNamespace([&] {
        std::ostringstream wrong;
        platform::SetMachineFolder(Folder());
        // Switching the offload off first gives a known start, so that the later change from 0 to
        // 1 can be told apart from a default.
        if (!MakeVethPair("pbxa", "pbxb") || !Shell("ethtool -K pbxa gro off"))
            return std::string("cannot make the veth pair");
        HostSource host;
        const hardware::NetworkDeviceList first = host.NetworkDevices();
        if (host.NetworkDevices() != first)
            wrong << "an unchanged host was listed again; ";
        // The kernel reports this change too, but the set of interfaces is the same, so the
        // earlier list must be kept.
        Shell("ip link set pbxb down && ip link set pbxb up");
        if (host.NetworkDevices() != first)
            wrong << "a link going down and up was taken for an interface that came or went; ";
        Shell("ip link add pbxc type veth peer name pbxd");
        if (!Has(Listed(host), "pbxc"))
            wrong << "a new interface was not listed; ";
        // The number of interfaces does not change with a rename, so noticing additions and
        // removals alone would not be enough.
        Shell("ip link set pbxc name pbxe");
        if (!Has(Listed(host), "pbxe") || Has(Listed(host), "pbxc"))
            wrong << "a renamed interface was not listed by its new name; ";

        const std::string a = "LINUX\\NET\\pbxa";
        const auto before = host.AdvancedSettings(a);
        if (ParamValue(*before, "rx-gro") != "0")
            wrong << "rx-gro does not read off; ";
        if (host.AdvancedSettings(a) != before)
            wrong << "unchanged settings were read again; ";
        // Changed from outside with another program: the source is not told by its caller and has
        // to learn of it from the kernel.
        Shell("ethtool -K pbxa gro on");
        if (ParamValue(*host.AdvancedSettings(a), "rx-gro") != "1")
            wrong << "an offload changed with ethtool was not seen; ";
        Shell("ip link set pbxa mtu 1400");
        if (ParamValue(*host.AdvancedSettings(a), "MTU") != "1400")
            wrong << "an MTU changed with ip was not seen; ";
        return wrong.str();
    });
    EXPECT_EQ(found, "");
}

// The driver key of an interface, by the NetCfgInstanceId that names it; empty when none.
std::string KeyOf(const std::string& interface) {
    // Asks for the assignment anew on each call, so the answer follows the last sync and not an
    // earlier one.
    for (const auto& [name, key] : hardware::linuxhost::AssignDriverKeys({}))
        if (name == interface)
            return key;
    return {};
}

// Empty both when the key cannot be opened and when the value is not there. The tests use this to
// check that a value is absent.
std::string Value(const std::string& key, const char* name) {
    HKEY handle = nullptr;
    std::string text;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, hardware::DriverKeyPath(key).c_str(), 0, KEY_READ,
                      &handle) == ERROR_SUCCESS) {
        platform::QueryTextValue(handle, name, 256, text);
        RegCloseKey(handle);
    }
    return text;
}

// Each call to SyncHostDriverKeys plays one start of the program, with the devices changed in
// between.
TEST_F(HostNamespaceTest, DriverKeysFollowTheDevicesAndKeepWhatTheUserSet) {
    const std::string& folder = Folder();
    const std::string found = InOwnNetworkNamespace([&] {
        std::ostringstream wrong;
        platform::SetMachineFolder(folder);
        std::string error;
        if (!MakeVethPair("pbxa", "pbxb") || !hardware::linuxhost::SyncHostDriverKeys(error))
            return "the first start failed: " + error;
        const std::string a = KeyOf("pbxa");
        if (a.empty() || KeyOf("pbxb").empty())
            return std::string("no driver key for the veth pair");
        // The id is the interface name in braces. A version must be present, while a date must not
        // be.
        if (Value(a, "NetCfgInstanceId") != "{pbxa}" || Value(a, "DriverVersion").empty() ||
            !Value(a, "DriverDate").empty())
            wrong << "pbxa's key holds the wrong facts; ";
        // Writes a setting as a user would. The next syncs have to leave it alone, which is
        // checked after pbxc appears.
        hardware::RegistryWriter user;
        user.Text(hardware::DriverKeyPath(a), "RegVlanid", "5");

        // A start on an unchanged host writes nothing.
        const auto hive = std::filesystem::path(folder) / "Registry" / "HKLM.reg";
        // The file's time is compared, not its contents, so rewriting the same text would also be
        // noticed.
        const auto written = std::filesystem::last_write_time(hive);
        hardware::linuxhost::SyncHostDriverKeys(error);
        if (std::filesystem::last_write_time(hive) != written)
            wrong << "an unchanged host was written; ";

        // A device that appears gets a key of its own; the others keep theirs.
        Shell("ip link add pbxc type veth peer name pbxd");
        hardware::linuxhost::SyncHostDriverKeys(error);
        // Both the key's name and the value in it must survive: a key handed to another device
        // would give that device this one's settings.
        if (KeyOf("pbxa") != a || Value(a, "RegVlanid") != "5")
            wrong << "pbxa lost its key or its setting; ";
        if (KeyOf("pbxc").empty() || KeyOf("pbxc") == a)
            wrong << "pbxc has no key of its own; ";

        // A device that goes takes its key along.
        Shell("ip link del pbxa");
        hardware::linuxhost::SyncHostDriverKeys(error);
        // pbxb went together with its peer, so two keys must be gone, while pbxc, which is still
        // there, must keep its own.
        if (!KeyOf("pbxa").empty() || !KeyOf("pbxb").empty() || KeyOf("pbxc").empty())
            wrong << "the keys do not follow the devices that went; ";
        return wrong.str();
    });
    EXPECT_EQ(found, "");
}

} // namespace
