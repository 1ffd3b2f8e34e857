/*
 * Exercises the device-installation calls on the lab's network devices: enumeration, properties,
 * driver keys and the property-change restart. The fixture resolves the class name to a GUID and
 * opens one set of present devices, which the helpers share until TearDown destroys it. Values
 * written to a driver key take effect only after Restart has run its three steps. The tests see
 * that effect from outside, through the link speed the packet driver reports and through the IP
 * lookup by station address.
 */
#include "drivers/packet_driver.h"
#include "hardware/net_addr.h"
#include "platform/kernel/device_io.h"
#include "platform/last_error.h"
#include "platform/registry/registry.h"
#include "platform/setup/device_installation.h"
#include "platform/windows_api.h"
#include "support/lab_fixture.h"

#include <cstring>
#include <map>

namespace {

class DeviceInstallationTest : public testsupport::LabTest {
protected:
    void SetUp() override {
        LabTest::SetUp();
        GUID guid{};
        DWORD count = 0;
        ASSERT_TRUE(SetupDiClassGuidsFromNameA("Net", &guid, 1, &count));
        ASSERT_EQ(count, 1u);
        // With DIGCF_PRESENT the set leaves out devices that are installed but not there now,
        // which the count of elements below relies on.
        m_set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT);
        ASSERT_NE(m_set, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { SetupDiDestroyDeviceInfoList(m_set); }

    SP_DEVINFO_DATA Element(DWORD index) {
        SP_DEVINFO_DATA data{};
        EXPECT_TRUE(DeviceElement(m_set, index, data));
        return data;
    }
    std::string Description(SP_DEVINFO_DATA& data) {
        char text[1024] = {};
        return SetupDiGetDeviceRegistryPropertyA(m_set, &data, SPDRP_DEVICEDESC, nullptr,
                                                 reinterpret_cast<BYTE*>(text), sizeof text,
                                                 nullptr)
                   ? text
                   : "";
    }
    std::string DriverValue(SP_DEVINFO_DATA& data, const char* name) {
        HKEY key =
            SetupDiOpenDevRegKey(m_set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_ALL_ACCESS);
        EXPECT_NE(key, reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
        char text[128] = {};
        // The size goes in as the buffer's capacity and comes back as the value's length, so it
        // has to be set anew before each query.
        DWORD size = sizeof text;
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return text;
    }
    void SetDriverValue(SP_DEVINFO_DATA& data, const char* name, const std::string& value) {
        HKEY key =
            SetupDiOpenDevRegKey(m_set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_ALL_ACCESS);
        // A REG_SZ length counts the terminating null, hence the added 1: "4" is stored as two
        // bytes.
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    // The property-change restart as the system asks for it: two installations, then the call.
    DWORD Restart(SP_DEVINFO_DATA& data, int& failedStep) {
        SP_PROPCHANGE_PARAMS params{{sizeof(SP_CLASSINSTALL_HEADER), DIF_PROPERTYCHANGE},
                                    DICS_PROPCHANGE,
                                    DICS_FLAG_GLOBAL,
                                    0};
        // The step is set before its call, so an early return leaves the number of the call that
        // failed; 0 is reached only when all three succeed.
        failedStep = 1;
        if (!SetupDiSetClassInstallParamsA(m_set, &data, &params.ClassInstallHeader, sizeof params))
            return GetLastError();
        // The same block is installed a second time with only Scope changed, so the order of the
        // two calls decides which scope the installer call finds.
        params.Scope = DICS_FLAG_CONFIGSPECIFIC;
        failedStep = 2;
        if (!SetupDiSetClassInstallParamsA(m_set, &data, &params.ClassInstallHeader, sizeof params))
            return GetLastError();
        failedStep = 3;
        if (!SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, m_set, &data))
            return GetLastError();
        failedStep = 0;
        return ERROR_SUCCESS;
    }
    DWORD LinkSpeed() {
        HANDLE adapter = OpenAdapter(testsupport::kFirstNetCfg);
        auto block = Words({OID_GEN_LINK_SPEED, 100}, 111);
        Control(adapter, IOCTL_PACKET_QUERY_OID, block);
        CloseHandle(adapter);
        // The OID and the length fill words 0 and 1, so the answer starts at word 2, byte 8.
        return Word(block, 2);
    }

    HDEVINFO m_set = nullptr;
};

TEST_F(DeviceInstallationTest, ThePresentDevicesWithStatusKeysAndDescriptions) {
    std::map<std::string, bool> hidden;
    DWORD index = 0;
    for (;; ++index) {
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        // The index runs until the call refuses it, so after the loop it equals the number of
        // devices. The map could not give that number, since devices with equal descriptions would
        // share one entry.
        if (!SetupDiEnumDeviceInfo(m_set, index, &data)) {
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            break;
        }
        ULONG status = 0, problem = 0;
        ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0), CR_SUCCESS);
        hidden[Description(data)] = (status & DN_NO_SHOW_IN_DM) != 0;
    }
    EXPECT_EQ(index, 5u);
    EXPECT_TRUE(hidden.at("WAN Miniport (IP)"));
    EXPECT_FALSE(hidden.at("VNL4420 PCI-E Gigabit Ethernet Controller"));

    auto first = Element(0);
    EXPECT_EQ(DriverValue(first, "NetCfgInstanceId"), testsupport::kFirstNetCfg);
    EXPECT_EQ(DriverValue(first, "BusType"), "5");
    auto usb = Element(4);
    EXPECT_EQ(DriverValue(usb, "BusType"), "15");

    SP_DEVINFO_DATA wrong = first;
    // A structure size that does not match makes the call fail before the buffer arguments matter,
    // so null and 0 will do for them.
    wrong.cbSize = 4;
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(m_set, &wrong, SPDRP_DEVICEDESC, nullptr,
                                                   nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    // Four bytes cannot hold the description, but the call still reports the size it needs:
    // "VNL4420 PCI-E Gigabit Ethernet Controller" has 41 characters, and the terminating null
    // makes 42.
    char tiny[4];
    DWORD needed = 0;
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(m_set, &first, SPDRP_DEVICEDESC, nullptr,
                                                   reinterpret_cast<BYTE*>(tiny), sizeof tiny,
                                                   &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, 42u);
}

TEST_F(DeviceInstallationTest, ARestartTakesUpTheValuesInTheDriverKey) {
    StartDrivers();
    auto first = Element(0);
    // The speed counts in units of 100 bit/s, so 10000000 is 1 Gbit/s and the 1000000 expected
    // after the restart is 100 Mbit/s.
    EXPECT_EQ(LinkSpeed(), 10000000u);
    SetDriverValue(first, "DuplexMode", "4");
    SetDriverValue(first, "NetworkAddress", "021D9A000001");
    EXPECT_EQ(LinkSpeed(), 10000000u) << "nothing changes before the restart";
    int step = 0;
    ASSERT_EQ(Restart(first, step), ERROR_SUCCESS);
    EXPECT_EQ(LinkSpeed(), 1000000u) << "100 Mbit/s";
    // The same address as the NetworkAddress text above, two hex digits to a byte. The IP address
    // stays what it was under the old station address.
    const BYTE changed[6] = {0x02, 0x1D, 0x9A, 0x00, 0x00, 0x01};
    char ip[60] = {};
    EXPECT_TRUE(GetIpInformation(changed, ip)) << "the interface now answers to its new address";
    EXPECT_STREQ(ip, "192.168.20.21");
}

TEST_F(DeviceInstallationTest, EachInjectedRestartFaultFailsItsStep) {
    struct Case {
        hardware::sim::LabFault fault;
        int failedStep;
    };
    for (const Case& c : {Case{hardware::sim::LabFault::RestartFirst, 1},
                          Case{hardware::sim::LabFault::RestartSecond, 2},
                          Case{hardware::sim::LabFault::RestartCall, 3}}) {
        // Assigning the whole set drops the fault of the round before, so each round has exactly
        // one fault and fails at its own step.
        ChangeDevice(testsupport::kFirstMac, [&](auto& d) { d.faults = {c.fault}; });
        auto first = Element(0);
        int step = 0;
        EXPECT_NE(Restart(first, step), ERROR_SUCCESS) << hardware::sim::FaultName(c.fault);
        EXPECT_EQ(step, c.failedStep) << hardware::sim::FaultName(c.fault);
    }
}

TEST_F(DeviceInstallationTest, TheIpAddressOfAStationAddress) {
    const BYTE first[6] = {0x00, 0x1D, 0x9A, 0x44, 0x20, 0x01};
    const BYTE unknown[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    char text[60];
    ASSERT_TRUE(GetIpInformation(first, text));
    EXPECT_STREQ(text, "192.168.20.21");
    EXPECT_FALSE(GetIpInformation(unknown, text));
}

} // namespace
