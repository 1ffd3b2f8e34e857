// A host adapter's settings between its driver key and the device, through the kernel-request
// seam answered by a device of the test's own: what is offered, what a refresh keeps, and a
// restart that is refused halfway putting back everything before the refusal.
#include "hardware/linux/changes/change_files.h"
#include "hardware/linux/changes/change_journal.h"
#include "hardware/linux/changes/host_restart.h"
#include "hardware/linux/changes/key_intent.h"
#include "hardware/linux/kernel/network_namespace.h"
#include "hardware/linux/kernel/route_message.h"
#include "hardware/linux/settings/host_param_store.h"
#include "hardware/linux/settings/host_params.h"
#include "hardware/registry_reader.h"
#include "hardware/registry_writer.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "support/machine_folder_fixture.h"
#include "support/route_dump.h"

#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace hardware::linuxhost;
using hardware::KeyText;
using hardware::Outcome;

struct FeatureState {
    const char* name;
    bool fixed;
    bool on;
    bool requested = on;         // what was asked; the kernel keeps a request it cannot honour yet
    const char* needs = nullptr; // the feature it is on only with
};

// The state of a device whose driver offers every kind of setting.
constexpr std::uint32_t kSupportedModes =
    1u << ETHTOOL_LINK_MODE_10baseT_Half_BIT | 1u << ETHTOOL_LINK_MODE_100baseT_Full_BIT |
    1u << ETHTOOL_LINK_MODE_1000baseT_Full_BIT | 1u << ETHTOOL_LINK_MODE_Autoneg_BIT;

struct DeviceState {
    bool autoneg = true;
    std::uint32_t advertised = kSupportedModes;
    std::uint32_t speed = 1000;
    bool full = true;
    bool rxPause = true, txPause = true;
    std::vector<FeatureState> features = {
        {"rx-gro", false, true}, {"rx-lro", true, false}, {"tx-nocache-copy", false, false}};
    std::uint32_t rxRing = 256, txRing = 256;
    std::uint32_t combined = 2;
    std::uint32_t wol = 0;
    std::uint32_t mtu = 1500;
    hardware::MacAddress address{0x02, 0, 0, 0, 0, 0x01};
    bool up = true;
    bool liveAddress = true; // the driver takes a new address while running
    bool operator==(const DeviceState& other) const {
        return std::tie(autoneg, advertised, speed, full, rxPause, txPause, rxRing, txRing,
                        combined, wol, mtu, address, up) ==
                   std::tie(other.autoneg, other.advertised, other.speed, other.full, other.rxPause,
                            other.txPause, other.rxRing, other.txRing, other.combined, other.wol,
                            other.mtu, other.address, other.up) &&
               std::equal(
                   features.begin(), features.end(), other.features.begin(), other.features.end(),
                   [](auto& a, auto& b) { return a.on == b.on && a.requested == b.requested; });
    }
};

constexpr std::uint32_t kRingMax = 4096, kCombinedMax = 8, kMtuMax = 9000;
const hardware::MacAddress kPermanent{0x00, 0x1D, 0x9A, 0x44, 0x20, 0x01};

// Answers the requests as the device's driver would, and writes down each change it is asked
// for ("rings", "mtu", "down"...). The change named in refused is refused once, with its errno
// and the driver's words.
class TableDevice : public KernelRequests {
public:
    DeviceState state;
    std::vector<std::string> changes;
    std::string refused;
    int refusedErrno = EINVAL;
    std::string refusedWords;

    int Ethtool(const std::string&, std::span<std::uint8_t> data) override {
        std::uint32_t command = 0;
        std::memcpy(&command, data.data(), sizeof command);
        switch (command) {
        case ETHTOOL_GLINKSETTINGS:
            return ReadLink(data);
        case ETHTOOL_SLINKSETTINGS: {
            const auto* s = reinterpret_cast<const ethtool_link_settings*>(data.data());
            const auto* masks =
                reinterpret_cast<const std::uint32_t*>(data.data() + sizeof(ethtool_link_settings));
            // Copper gigabit is negotiated, never forced.
            if (s->autoneg != AUTONEG_ENABLE && s->speed >= 1000)
                return EINVAL;
            return Change("link", [&] {
                state.autoneg = s->autoneg == AUTONEG_ENABLE;
                state.advertised = masks[1];
                // Auto-negotiation settles on the fastest mode advertised.
                state.speed = !state.autoneg ? s->speed
                              : state.advertised & (1u << ETHTOOL_LINK_MODE_1000baseT_Full_BIT)
                                  ? 1000
                                  : 100;
                state.full = state.autoneg || s->duplex == DUPLEX_FULL;
            });
        }
        case ETHTOOL_GPAUSEPARAM: {
            auto* p = As<ethtool_pauseparam>(data);
            p->rx_pause = state.rxPause, p->tx_pause = state.txPause;
            return 0;
        }
        case ETHTOOL_SPAUSEPARAM: {
            const auto* p = As<ethtool_pauseparam>(data);
            return Change("pause",
                          [&] { state.rxPause = p->rx_pause, state.txPause = p->tx_pause; });
        }
        case ETHTOOL_GSSET_INFO: {
            As<ethtool_sset_info>(data)->sset_mask = 1ULL << ETH_SS_FEATURES;
            const auto count = static_cast<std::uint32_t>(state.features.size());
            std::memcpy(data.data() + sizeof(ethtool_sset_info), &count, sizeof count);
            return 0;
        }
        case ETHTOOL_GSTRINGS:
            for (size_t i = 0; i < state.features.size(); ++i)
                std::strncpy(reinterpret_cast<char*>(data.data() + sizeof(ethtool_gstrings) +
                                                     i * ETH_GSTRING_LEN),
                             state.features[i].name, ETH_GSTRING_LEN);
            return 0;
        case ETHTOOL_GFEATURES: {
            auto& block = As<ethtool_gfeatures>(data)->features[0];
            for (size_t i = 0; i < state.features.size(); ++i) {
                block.available |= 1u << i;
                block.never_changed |= state.features[i].fixed ? 1u << i : 0;
                block.active |= state.features[i].on ? 1u << i : 0;
            }
            return 0;
        }
        case ETHTOOL_SFEATURES: {
            const auto& block = As<ethtool_sfeatures>(data)->features[0];
            return Change("offloads", [&] {
                for (size_t i = 0; i < state.features.size(); ++i)
                    if (block.valid & (1u << i) && !state.features[i].fixed)
                        state.features[i].requested = block.requested & (1u << i);
                // The kernel settles what is on from what was asked and what each one needs.
                for (auto& feature : state.features)
                    if (!feature.fixed)
                        feature.on =
                            feature.requested && (!feature.needs || Feature(feature.needs).on);
            });
        }
        case ETHTOOL_GRINGPARAM: {
            auto* r = As<ethtool_ringparam>(data);
            r->rx_max_pending = r->tx_max_pending = kRingMax;
            r->rx_pending = state.rxRing, r->tx_pending = state.txRing;
            return 0;
        }
        case ETHTOOL_SRINGPARAM: {
            const auto* r = As<ethtool_ringparam>(data);
            if (r->rx_pending > kRingMax || r->tx_pending > kRingMax)
                return EINVAL;
            return Change("rings",
                          [&] { state.rxRing = r->rx_pending, state.txRing = r->tx_pending; });
        }
        case ETHTOOL_GCHANNELS: {
            auto* c = As<ethtool_channels>(data);
            c->max_combined = kCombinedMax;
            c->combined_count = state.combined;
            return 0;
        }
        case ETHTOOL_SCHANNELS: {
            const auto* c = As<ethtool_channels>(data);
            return Change("channels", [&] { state.combined = c->combined_count; });
        }
        case ETHTOOL_GWOL: {
            auto* w = As<ethtool_wolinfo>(data);
            w->supported = WAKE_MAGIC | WAKE_PHY;
            w->wolopts = state.wol;
            return 0;
        }
        case ETHTOOL_SWOL: {
            const auto* w = As<ethtool_wolinfo>(data);
            return Change("wol", [&] { state.wol = w->wolopts; });
        }
        default:
            return EOPNOTSUPP;
        }
    }

    int Route(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply,
              std::string& refusal) override {
        nlmsghdr header{};
        std::memcpy(&header, request.data(), sizeof header);
        if (header.nlmsg_type == RTM_GETADDR || header.nlmsg_type == RTM_GETROUTE)
            return testsupport::DumpAddressAndRoute(header.nlmsg_type, kIndex, reply, {kIndex + 1});
        if (header.nlmsg_type == RTM_NEWADDR || header.nlmsg_type == RTM_NEWROUTE) {
            changes.push_back(header.nlmsg_type == RTM_NEWADDR ? "address given back"
                                                               : "route given back");
            return 0;
        }
        LinkHeaderFields fields;
        if (!ReadLinkHeader(request, fields))
            return EINVAL;
        if (fields.type == RTM_GETLINK) {
            RouteMessage answer(RTM_NEWLINK, "pbxa");
            answer.SetIndex(kIndex);
            answer.SetUp(state.up);
            answer.AddU32(IFLA_MTU, state.mtu);
            answer.AddU32(IFLA_MIN_MTU, 68);
            answer.AddU32(IFLA_MAX_MTU, kMtuMax);
            answer.Add(IFLA_ADDRESS, state.address);
            answer.Add(IFLA_PERM_ADDRESS, kPermanent);
            reply.assign(answer.Bytes().begin(), answer.Bytes().end());
            return 0;
        }
        int result = 0;
        if (fields.change & IFF_UP) {
            const bool up = fields.flags & IFF_UP;
            result = Change(up ? "up" : "down", [&] { state.up = up; });
        }
        ForEachLinkAttribute(request, [&](std::uint16_t type, std::span<const std::uint8_t> data) {
            if (type == IFLA_MTU) {
                std::uint32_t mtu = 0;
                std::memcpy(&mtu, data.data(), sizeof mtu);
                if (mtu > kMtuMax) {
                    refusal = "mtu greater than device maximum";
                    result = EINVAL;
                    return;
                }
                result = Change("mtu", [&] { state.mtu = mtu; });
            }
            if (type == IFLA_ADDRESS && state.up && !state.liveAddress) {
                changes.push_back("address busy");
                result = EBUSY;
            } else if (type == IFLA_ADDRESS) {
                result =
                    Change("address", [&] { std::memcpy(state.address.data(), data.data(), 6); });
            }
        });
        if (result != 0 && refusal.empty())
            refusal = refusedWords;
        return result;
    }

    // An index of this test process's own: the interface lock is shared by every process, and
    // tests running side by side must not wait for each other.
    static inline const int kIndex = 100000 + static_cast<int>(::getpid());

private:
    FeatureState& Feature(const char* name) {
        return *std::find_if(state.features.begin(), state.features.end(),
                             [&](auto& f) { return std::strcmp(f.name, name) == 0; });
    }

    template <class T> static T* As(std::span<std::uint8_t> data) {
        return reinterpret_cast<T*>(data.data());
    }

    int Change(const std::string& what, const std::function<void()>& apply) {
        if (what == refused) {
            refused.clear();
            changes.push_back(what + " refused");
            return refusedErrno;
        }
        changes.push_back(what);
        apply();
        return 0;
    }

    int ReadLink(std::span<std::uint8_t> data) {
        auto* s = As<ethtool_link_settings>(data);
        if (s->link_mode_masks_nwords == 0) {
            s->link_mode_masks_nwords = -1;
            return 0;
        }
        auto* masks = reinterpret_cast<std::uint32_t*>(data.data() + sizeof(ethtool_link_settings));
        masks[0] = kSupportedModes;
        masks[1] = state.advertised;
        s->autoneg = state.autoneg ? AUTONEG_ENABLE : AUTONEG_DISABLE;
        s->speed = state.speed;
        s->duplex = state.full ? DUPLEX_FULL : DUPLEX_HALF;
        return 0;
    }
};

const std::string kKey = hardware::DriverKeyPath("0000");

class HostSettingsTest : public testsupport::MachineFolderTest {
protected:
    TableDevice device;

    // The machine's interface locks and journals in a folder of the test's own.
    void SetUp() override {
        SetInterfaceChangeFolderForTests(Root() / "run");
        ::setenv("PROBIX_MACHINE_SETTINGS", (Root() / "machine-settings").c_str(), 1);
    }
    void TearDown() override {
        SetInterfaceChangeFolderForTests("/run/probix4420");
        ::unsetenv("PROBIX_MACHINE_SETTINGS");
    }
    static std::filesystem::path JournalFile() {
        const auto machine = InterfaceChangeFolder();
        return (machine.empty() ? platform::RunFolder() / "changes" : machine / "changes") /
               (InterfaceFileName(TableDevice::kIndex) + ".journal");
    }
    // A change of pbxa, journaled as this program would, about to take it down.
    ChangeRecord KilledChange() {
        ChangeRecord record;
        record.interface = "pbxa";
        record.index = TableDevice::kIndex;
        record.keyPath = kKey;
        record.wasUp = true;
        record.goingDown = true;
        for (const auto& param : DescribeHostParams(ReadDeviceSettings(device, "pbxa")))
            record.values[param.name] = param.value;
        record.snapshot.index = TableDevice::kIndex;
        record.netns = CurrentNetworkNamespace().value_or(NetworkNamespace{});
        record.permanent = kPermanent;
        record.folder = platform::MachineFolder().string();
        return record;
    }
    // Leaves the record as a change leaves it halfway: journaled, MTU changed, interface down.
    // The change runs while the journal returned is held; dropping it is the kill.
    std::unique_ptr<ChangeJournal> Interrupted(const ChangeRecord& record) {
        std::string error;
        auto journal = ChangeJournal::Begin(TableDevice::kIndex, error);
        EXPECT_TRUE(journal) << error;
        if (journal) {
            EXPECT_EQ(journal->Write(record).Code(), ERROR_SUCCESS);
        }
        SetKey({{"MTU", "9000"}});
        device.state.mtu = 9000;
        device.state.up = false;
        return journal;
    }
    void Kill(const ChangeRecord& record) { Interrupted(record); }

    void Refresh() {
        const hardware::Outcome refreshed = RefreshHostParams(device, "pbxa", kKey);
        ASSERT_TRUE(refreshed) << refreshed.Text();
    }
    void SetKey(const std::map<std::string, std::string>& values) {
        hardware::RegistryWriter writer;
        for (const auto& [name, value] : values)
            writer.Text(kKey, name, value);
        ASSERT_EQ(writer.Status(), ERROR_SUCCESS);
    }
    std::string Key(const std::string& name) { return KeyText(kKey, name).value_or("(none)"); }
};

TEST_F(HostSettingsTest, TheDriverOffersWhatItCanChangeWithTheDevicesValues) {
    Refresh();
    std::vector<std::string> names;
    for (const auto& param : DescribeHostParams(ReadDeviceSettings(device, "pbxa")))
        names.push_back(param.name + "=" + Key(param.name));
    const std::vector<std::string> expected = {
        "SpeedDuplex=auto",   "FlowControl=3",
        "ReceiveBuffers=256", "TransmitBuffers=256",
        "CombinedChannels=2", "WakeOnLan=d",
        "MTU=1500",           "NetworkAddress=020000000001",
        "rx-gro=1",           "tx-nocache-copy=0"}; // rx-lro is fixed
    EXPECT_EQ(names, expected);

    // The values alone, as a digest of the settings reads them: the same, in the same order.
    const DeviceSettings settings = ReadDeviceSettings(device, "pbxa");
    std::vector<std::pair<std::string, std::string>> described;
    for (const auto& param : DescribeHostParams(settings))
        described.emplace_back(param.name, param.value);
    EXPECT_EQ(HostParamValues(settings), described);
}

TEST_F(HostSettingsTest, ARefreshKeepsAValueSetAndNotYetApplied) {
    Refresh();
    SetKey({{"MTU", "9000"}});
    device.state.mtu = 1400;
    device.state.rxRing = 512;
    Refresh();
    EXPECT_EQ(Key("MTU"), "9000");           // waits for its restart
    EXPECT_EQ(Key("ReceiveBuffers"), "512"); // the device's own change comes in
    EXPECT_EQ(KeyText(kKey + "\\Ndi\\params\\MTU", "InEffect"), "1400");
}

TEST_F(HostSettingsTest, ARestartGivesTheDeviceTheKeysValuesOrNoneOfThem) {
    const std::map<std::string, std::string> allChanged = {
        {"SpeedDuplex", "100F"},   {"FlowControl", "0"},
        {"rx-gro", "0"},           {"ReceiveBuffers", "1024"},
        {"CombinedChannels", "4"}, {"WakeOnLan", "g"},
        {"MTU", "8000"},           {"NetworkAddress", "020000000042"}};
    struct Case {
        const char* what;
        std::map<std::string, std::string> key;
        std::string refused; // the change the driver refuses
        DWORD error;
        std::vector<std::string> changes; // as the device was asked for them
        const char* said;                 // in the error's detail
    };
    const Case cases[] = {
        // Live, with no down: each kind of setting in one request.
        {"all taken",
         allChanged,
         "",
         ERROR_SUCCESS,
         {"link", "pause", "offloads", "rings", "channels", "wol", "mtu", "address"},
         ""},
        {"rings refused halfway",
         allChanged,
         "rings",
         ERROR_INVALID_PARAMETER,
         {"link", "pause", "offloads", "rings refused", "offloads", "pause", "link"},
         "refused the new ring sizes: Invalid argument"},
        {"the last one refused",
         allChanged,
         "address",
         ERROR_INVALID_PARAMETER,
         {"link", "pause", "offloads", "rings", "channels", "wol", "mtu", "address refused", "mtu",
          "wol", "channels", "rings", "offloads", "pause", "link"},
         "refused the new network address"},
        {"an MTU above the maximum put in the key",
         {{"rx-gro", "0"}, {"MTU", "9600"}},
         "",
         ERROR_INVALID_PARAMETER,
         {},
         "MTU: 9600 is out of range"},
        {"no right to change it",
         allChanged,
         "link",
         ERROR_ACCESS_DENIED,
         {"link refused"},
         "needs the CAP_NET_ADMIN right (run as root); nothing changed"},
        {"a value no device takes",
         {{"MTU", "8000"}, {"NetworkAddress", "zz"}},
         "",
         ERROR_INVALID_PARAMETER,
         {},
         "NetworkAddress: \"zz\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device = TableDevice();
        Refresh();
        const DeviceState before = device.state;
        const std::string mtuBefore = Key("MTU");
        SetKey(c.key);
        device.refused = c.refused;
        device.refusedErrno = c.error == ERROR_ACCESS_DENIED ? EPERM : EINVAL;
        device.refusedWords = "the driver's words";
        const DWORD error = RestartWithDriverKey(device, "pbxa", kKey).Report();
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(device.changes, c.changes);
        if (c.error == ERROR_SUCCESS) {
            EXPECT_EQ(device.state.mtu, 8000u);
            EXPECT_EQ(device.state.address[5], 0x42);
            EXPECT_FALSE(device.state.autoneg);
            EXPECT_EQ(device.state.speed, 100u);
            for (const auto& [name, value] : c.key)
                EXPECT_EQ(Key(name), value) << name;
            continue;
        }
        EXPECT_NE(platform::DescribeError(error).find(c.said), std::string::npos)
            << platform::DescribeError(error);
        // Nothing changed, and the key says so.
        EXPECT_TRUE(device.state == before);
        EXPECT_EQ(Key("MTU"), mtuBefore);
        EXPECT_EQ(Key("NetworkAddress"), "020000000001");
        EXPECT_EQ(Key("rx-gro"), "1");
    }
}

TEST_F(HostSettingsTest, AGigabitModeIsNegotiatedAloneAndASlowerOneForced) {
    Refresh();
    SetKey({{"SpeedDuplex", "1000F"}});
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS)
        << platform::DescribeError(ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(device.state.autoneg);
    EXPECT_EQ(device.state.advertised,
              1u << ETHTOOL_LINK_MODE_1000baseT_Full_BIT | 1u << ETHTOOL_LINK_MODE_Autoneg_BIT);
    EXPECT_EQ(Key("SpeedDuplex"), "1000F"); // read back as the one mode negotiated
    SetKey({{"SpeedDuplex", "10H"}});
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS);
    EXPECT_FALSE(device.state.autoneg);
    EXPECT_EQ(device.state.speed, 10u);
    EXPECT_EQ(Key("SpeedDuplex"), "10H");
    SetKey({{"SpeedDuplex", "auto"}});
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS);
    EXPECT_EQ(device.state.advertised, kSupportedModes);
    EXPECT_EQ(Key("SpeedDuplex"), "auto");
}

TEST_F(HostSettingsTest, NotPresentGivesBackTheDevicesOwnAddress) {
    Refresh();
    SetKey({{"NetworkAddress", "020000000042"}});
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegDeleteValueA(key, "NetworkAddress");
    RegCloseKey(key);
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS);
    EXPECT_EQ(device.state.address, kPermanent);
    EXPECT_EQ(Key("NetworkAddress"), "001D9A442001");
}

TEST_F(HostSettingsTest, ASetSendsOnlyWhatWasNamedAndDiffers) {
    Refresh();
    // Somebody else changes the device after the refresh: the key's stale value is not pushed back.
    device.state.rxRing = 512;
    SetKey({{"MTU", "9000"}});
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS);
    EXPECT_EQ(device.changes, std::vector<std::string>{"mtu"});
    EXPECT_EQ(device.state.rxRing, 512u);
    EXPECT_EQ(Key("ReceiveBuffers"), "512"); // the key holds what the device holds

    // A value the device holds already, set again or set by somebody else meanwhile: nothing sent.
    device.changes.clear();
    SetKey({{"MTU", "9000"}});
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS);
    SetKey({{"MTU", "1400"}});
    device.state.mtu = 1400;
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS);
    EXPECT_EQ(device.changes, std::vector<std::string>{});
    EXPECT_EQ(Key("MTU"), "1400");
}

TEST_F(HostSettingsTest, AnInterfaceThatWasDownStaysDownWhateverTheOutcome) {
    device.state.up = false;
    Refresh();
    SetKey({{"MTU", "9000"}, {"NetworkAddress", "020000000042"}});
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS);
    EXPECT_EQ(device.changes, (std::vector<std::string>{"mtu", "address"}));
    EXPECT_FALSE(device.state.up);
    device.changes.clear();
    SetKey({{"MTU", "1500"}, {"ReceiveBuffers", "9999"}});
    EXPECT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(device.state.up);
    EXPECT_EQ(device.state.mtu, 9000u);
}

TEST_F(HostSettingsTest, AChangeTakenOnlyWhileDownKeepsAddressesAndRoutes) {
    device.state.liveAddress = false;
    Refresh();
    SetKey({{"rx-gro", "0"}, {"NetworkAddress", "020000000042"}});
    ASSERT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_SUCCESS)
        << platform::DescribeError(ERROR_GEN_FAILURE);
    // Only the address goes through a down; the interface's own address and route come back
    // after it, and nothing of another interface's.
    EXPECT_EQ(device.changes,
              (std::vector<std::string>{"offloads", "address busy", "down", "address", "up",
                                        "address given back", "route given back"}));
    EXPECT_TRUE(device.state.up);
    EXPECT_EQ(device.state.address[5], 0x42);
}

TEST_F(HostSettingsTest, AValueTheKernelDidNotKeepPutsEverythingBackAndSaysSo) {
    // Segmentation is on only with scatter-gather: asking for it while turning the other off
    // leaves a request the kernel keeps but does not honour.
    device.state.features = {{"tx-scatter-gather", false, true},
                             {"tx-tcp-segmentation", false, false, false, "tx-scatter-gather"}};
    Refresh();
    const DeviceState before = device.state;
    SetKey({{"tx-scatter-gather", "0"}, {"tx-tcp-segmentation", "1"}});
    EXPECT_EQ(RestartWithDriverKey(device, "pbxa", kKey).Report(), ERROR_INVALID_PARAMETER);
    EXPECT_NE(platform::DescribeError(ERROR_INVALID_PARAMETER)
                  .find("tx-tcp-segmentation=1 did not take: the device holds 0"),
              std::string::npos)
        << platform::DescribeError(ERROR_INVALID_PARAMETER);
    // Both back, the lingering request too.
    EXPECT_TRUE(device.state == before);
    EXPECT_EQ(Key("tx-scatter-gather"), "1");
    EXPECT_EQ(Key("tx-tcp-segmentation"), "0");
}

TEST_F(HostSettingsTest, AKilledChangeIsPutBackByTheNextProgram) {
    Refresh();
    const DeviceState before = device.state;
    const ChangeRecord record = KilledChange();
    {
        // A change that journaled, took the interface down, changed the MTU and was killed.
        const auto journal = Interrupted(record);
        // While it runs, nobody else takes its journal for an abandoned one.
        EXPECT_EQ(RepairAbandonedChanges(device).Text(), "");
        EXPECT_EQ(device.state.mtu, 9000u);
    }
    EXPECT_EQ(RepairAbandonedChanges(device).Text(), "");
    EXPECT_TRUE(device.state == before);
    EXPECT_EQ(Key("MTU"), "1500");
    EXPECT_EQ(device.changes, (std::vector<std::string>{"mtu", "up"}));
    // Done once: the journal is gone.
    device.changes.clear();
    EXPECT_EQ(RepairAbandonedChanges(device).Text(), "");
    EXPECT_TRUE(device.changes.empty());
}

TEST_F(HostSettingsTest, ADamagedOrPlantedJournalSendsNothing) {
    Refresh();
    std::string error;
    auto journal = ChangeJournal::Begin(TableDevice::kIndex, error);
    ASSERT_TRUE(journal) << error;
    journal.reset();
    const auto file = JournalFile();
    const std::string index = "\nindex " + std::to_string(TableDevice::kIndex) + "\nnetns " +
                              CurrentNetworkNamespace()->Text() + "\npermanent 001d9a442001";
    const std::string head = "probix-interface-change 1\ninterface pbxa" + index + "\nkey " + kKey +
                             "\nup 1\ndown 1\nvalue MTU=9000\n";
    for (const std::string& text : {std::string("garbage\n"), head + "route 00ff\n",
                                    "probix-interface-change 1\ninterface ../x" + index + "\nkey " +
                                        kKey + "\nvalue MTU=9000\n",
                                    head + "key SOFTWARE\\Other\n"}) {
        std::ofstream(file) << text;
        device.changes.clear();
        (void)RepairAbandonedChanges(device);
        EXPECT_TRUE(device.changes.empty()) << text;
        EXPECT_FALSE(std::filesystem::exists(file)) << text;
    }
}

} // namespace

TEST_F(HostSettingsTest, ANumberPastAPropertysLimitsIsRefusedBeforeAnythingIsSent) {
    Refresh();
    const DeviceState before = device.state;
    for (const auto& param : DescribeHostParams(ReadDeviceSettings(device, "pbxa"))) {
        if (param.kind != HostParamKind::Int)
            continue;
        const long long least = param.min, greatest = param.max;
        const std::vector<std::string> past = {
            std::to_string(least - 1), std::to_string(greatest + 1),
            std::to_string((1ULL << 32) + static_cast<unsigned long long>(least)),
            "18446744073709551616" /* 2^64 */, "18446744073709551617"};
        for (const auto& value : past) {
            if (value == "-1")
                continue; // a least of 0: below it is no whole number, refused as such
            SCOPED_TRACE(param.name + "=" + value);
            device.changes.clear();
            const Outcome changed = ChangeInterface(device, "pbxa", {{param.name, value}}, "");
            EXPECT_EQ(changed.Code(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            EXPECT_NE(changed.Text().find(param.name + ": " + value + " is out of range"),
                      std::string::npos)
                << changed.Text();
            EXPECT_TRUE(device.changes.empty());
            EXPECT_TRUE(device.state == before);
        }
    }
}

// A set writes the key behind a durable intent: killed before the device took the values, the
// next start sets them back to what the device holds, and a boot's apply has nothing to push.
TEST_F(HostSettingsTest, ASetKilledBeforeTheDeviceTookItsValuesLeavesNoneInTheKey) {
    Refresh();
    Outcome refusal;
    {
        // While its set runs, the intent is nobody else's to repair.
        const auto running = KeyIntent::Begin(kKey, {"MTU"}, refusal);
        ASSERT_TRUE(running) << refusal.Text();
        SetKey({{"MTU", "9000"}});
        EXPECT_TRUE(KeyIntent::RepairAbandoned());
        EXPECT_EQ(Key("MTU"), "9000");
    }
    SetKey({{"MTU", "1500"}});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed between the key's write and the device's change: no destructor runs.
        Outcome childRefusal;
        const auto intent = KeyIntent::Begin(kKey, {"MTU", "rx-gro"}, childRefusal);
        hardware::RegistryWriter writer;
        writer.Text(kKey, "MTU", "8000");
        writer.Text(kKey, "rx-gro", "0");
        ::_exit(intent && writer.Status() == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Key("MTU"), "8000");
    EXPECT_TRUE(KeyIntent::RepairAbandoned());
    EXPECT_EQ(Key("MTU"), "1500");
    EXPECT_EQ(Key("rx-gro"), "1");
    EXPECT_TRUE(device.changes.empty());
    // Once: the intent is gone.
    SetKey({{"MTU", "8000"}});
    EXPECT_TRUE(KeyIntent::RepairAbandoned());
    EXPECT_EQ(Key("MTU"), "8000");
}

TEST_F(HostSettingsTest, AnIntentNamingNoDriverKeyIsRefusedAndAPlantedOneDropped) {
    Outcome refusal;
    EXPECT_FALSE(KeyIntent::Begin("SOFTWARE\\Probix4420", {"MTU"}, refusal));
    EXPECT_EQ(refusal.Code(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(KeyIntent::Begin(kKey, {"a\\b"}, refusal));
    hardware::RegistryWriter writer;
    writer.Text("SOFTWARE\\Probix4420", "ShowTrayIcon", "1");
    writer.Text("SOFTWARE\\Probix4420\\Ndi\\params\\ShowTrayIcon", "InEffect", "0");
    ASSERT_EQ(writer.Status(), ERROR_SUCCESS);
    std::filesystem::create_directories(platform::RunFolder() / "changes");
    const auto planted = platform::RunFolder() / "changes" / "key0000.intent";
    std::ofstream(planted) << "probix-key-intent 1\nkey SOFTWARE\\Probix4420\nname ShowTrayIcon\n";
    EXPECT_TRUE(KeyIntent::RepairAbandoned());
    EXPECT_EQ(KeyText("SOFTWARE\\Probix4420", "ShowTrayIcon"), "1");
    EXPECT_FALSE(std::filesystem::exists(planted));
}

// A journal names its interface by what no other one has: its namespace and card. One that does
// not find them here leaves whatever interface has that index alone, and keeps the journal for
// its own namespace's start; one from another machine folder puts the device back but leaves
// this folder's key alone.
TEST_F(HostSettingsTest, AJournalRepairsOnlyItsOwnInterface) {
    Refresh();
    const DeviceState before = device.state;
    const struct {
        const char* what;
        void (*alter)(ChangeRecord&);
    } elsewhere[] = {
        {"another card at the same index",
         [](ChangeRecord& r) { r.permanent = hardware::MacAddress{0x02, 0, 0, 0, 0, 0x99}; }},
        {"another name at the same index", [](ChangeRecord& r) { r.interface = "pbxz"; }},
    };
    for (const auto& c : elsewhere) {
        SCOPED_TRACE(c.what);
        device = TableDevice();
        Refresh();
        ChangeRecord record = KilledChange();
        c.alter(record);
        Kill(record);
        device.changes.clear();
        (void)RepairAbandonedChanges(device);
        EXPECT_TRUE(device.changes.empty());
        EXPECT_EQ(device.state.mtu, 9000u);
        EXPECT_EQ(Key("MTU"), "9000");
        EXPECT_TRUE(std::filesystem::exists(JournalFile())) << "kept for its own start";
        std::filesystem::remove(JournalFile());
    }

    device = TableDevice();
    Refresh();
    ChangeRecord other = KilledChange();
    other.folder = "/elsewhere/machine";
    Kill(other);
    SetKey({{"MTU", "7000"}}); // this folder's own value, set and not yet applied
    EXPECT_EQ(RepairAbandonedChanges(device).Text(), "");
    EXPECT_TRUE(device.state == before);
    EXPECT_EQ(Key("MTU"), "7000") << "another folder's repair leaves this folder's key";
    EXPECT_FALSE(std::filesystem::exists(JournalFile()));
}

// A journal of another network namespace waits for that namespace's own start while it lives,
// and is dropped, saying so, once it is gone.
TEST_F(HostSettingsTest, AnotherNamespacesJournalWaitsForItOrGoesWithIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a network namespace needs root";
    Refresh();
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds a namespace of its own until the parent closes its end.
        ::close(toChild[1]);
        ::close(fromChild[0]);
        const auto ns = ::unshare(CLONE_NEWNET) == 0 ? CurrentNetworkNamespace() : std::nullopt;
        const std::string text = ns ? ns->Text() : "";
        [[maybe_unused]] auto sent = ::write(fromChild[1], text.data(), text.size());
        ::close(fromChild[1]);
        char end;
        [[maybe_unused]] auto got = ::read(toChild[0], &end, 1);
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char text[64] = {};
    const ssize_t got = ::read(fromChild[0], text, sizeof text - 1);
    ::close(fromChild[0]);
    const auto theirs = NetworkNamespace::Parse(std::string(text, got > 0 ? got : 0));
    ChangeRecord record = KilledChange();
    if (theirs)
        record.netns = *theirs;
    Kill(record);
    device.changes.clear();
    const Outcome whileAlive = RepairAbandonedChanges(device);
    ::close(toChild[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(theirs) << "the child made no namespace";
    EXPECT_TRUE(whileAlive) << whileAlive.Text();
    EXPECT_TRUE(device.changes.empty());
    EXPECT_TRUE(std::filesystem::exists(JournalFile()));

    // Gone: dropped and said, where this process can see every namespace's holders; where a
    // process hides its namespace (a container's init), nothing tells it gone, and it is kept.
    const auto lives = NetworkNamespaceLives(*theirs);
    const Outcome gone = RepairAbandonedChanges(device);
    EXPECT_TRUE(device.changes.empty());
    EXPECT_EQ(device.state.mtu, 9000u) << "this namespace's interface is left alone";
    if (lives == false) {
        EXPECT_NE(gone.Text().find("its network namespace is gone"), std::string::npos)
            << gone.Text();
        EXPECT_FALSE(std::filesystem::exists(JournalFile()));
    } else {
        EXPECT_TRUE(gone) << gone.Text();
        EXPECT_TRUE(std::filesystem::exists(JournalFile()));
    }
}
