// What the channels send to the drivers, byte for byte, and what they make of the replies.
#include "driver_channels/hw_access.h"
#include "driver_channels/ndis_adapter.h"
#include "drivers/request_log.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "support/lab_fixture.h"

#include <cstring>

namespace {

using drivers::LoggedRequest;
using drivers::RequestLogOf;

// Sends requests through the diagnostic and packet channels to simulated drivers and compares the
// logged input bytes with the expected layout. The fixture starts the drivers and turns on their
// request logs; each check makes a call and then looks at the newest entry, so it must follow its
// call directly. Handles are followed through opening, reopening, closing and destruction, since a
// closed channel has to fail and not reuse an old handle. The last test needs no driver and
// compares frames in memory.
class ChannelTest : public testsupport::LabTest {
protected:
    void SetUp() override {
        LabTest::SetUp();
        StartDrivers();
        RequestLogOf(protocol::kDiagServiceName).Keep();
        RequestLogOf(protocol::kPacketServiceName).Keep();
    }
    // An empty log gives an empty request, so the comparison fails instead of reading past the
    // end.
    static LoggedRequest LastRequest(const char* driver) {
        auto entries = RequestLogOf(driver).Entries();
        return entries.empty() ? LoggedRequest{} : entries.back();
    }
    // The name must be set before Open, which reads it. The ASSERT ends only this helper, not the
    // test that called it.
    void OpenFirstAdapter(CPacketAdapter& adapter) {
        std::snprintf(adapter.m_szDeviceName, sizeof adapter.m_szDeviceName, "\\Device\\VNLPKT_%s",
                      testsupport::kFirstNetCfg);
        adapter.Open();
        ASSERT_NE(adapter.m_hDevice, INVALID_HANDLE_VALUE);
    }
};

TEST_F(ChannelTest, DiagnosticRequestsCarryTheirWords) {
    CDiagDriver channel(protocol::kDiagServiceName);
    ASSERT_TRUE(channel.Open());
    channel.m_dwIoBase = 0xE800;

    BYTE block[272];
    ASSERT_TRUE(channel.ReadPciConfig(3, 17, block));
    // Four words take 16 bytes and the remaining 256 of the 272 are zero.
    EXPECT_EQ(LastRequest(protocol::kDiagServiceName).input, Words({3, 17, 0, 64}, 272));

    BYTE value = 0;
    ASSERT_TRUE(channel.ReadRegister(0x6C, &value));
    // A register request carries the full port, 0xE800 + 0x6C = 0xE86C. PHY requests send the base
    // itself, followed by 1 for a write or 0 for a read.
    EXPECT_EQ(LastRequest(protocol::kDiagServiceName).input, Words({0xE86C, 0}, 8));
    EXPECT_EQ(value & 0x02, 0x02);

    EXPECT_EQ(channel.WritePhy(11, 2), 1);
    EXPECT_EQ(LastRequest(protocol::kDiagServiceName).input, Words({0xE800, 1, 11, 2}, 16));
    EXPECT_EQ(channel.ReadPhy(11), 2);
    EXPECT_EQ(LastRequest(protocol::kDiagServiceName).input, Words({0xE800, 0, 11, 0}, 16));

    EXPECT_EQ(channel.RunCommand(IOCTL_DIAG_REGISTER_SELF_TEST), 1u);
    EXPECT_EQ(LastRequest(protocol::kDiagServiceName).input, Words({0xE800, 0, 0}, 12));
    ChangeDevice(testsupport::kFirstMac,
                 [](auto& d) { d.faults = {hardware::sim::LabFault::Eeprom}; });
    EXPECT_EQ(channel.RunCommand(IOCTL_DIAG_EEPROM_SELF_TEST), 2u)
        << "any result but 1 is a failed test";

    channel.m_dwIoBase = 0x1000; // no controller there: the request fails
    EXPECT_EQ(channel.IsNwayComplete(), 0u);
    EXPECT_EQ(channel.ReadPhy(1), 0);
    EXPECT_FALSE(channel.ReadRegister(0, &value));
    EXPECT_EQ(value, 0) << "a failed read gives 0";

    HANDLE handle = channel.m_hDevice;
    channel.Close();
    EXPECT_EQ(channel.m_hDevice, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::LookupObject(handle), nullptr) << "Close closes the device";
    EXPECT_FALSE(channel.ReadPciConfig(2, 0, block));
}

TEST_F(ChannelTest, AdapterRequestsCarryTheirBytes) {
    CPacketAdapter adapter;
    OpenFirstAdapter(adapter);

    COidRequestBuffer query(OID_GEN_MEDIA_CONNECT_STATUS, 100);
    ASSERT_TRUE(adapter.Request(FALSE, query.Get()));
    EXPECT_EQ(LastRequest(protocol::kPacketServiceName).device,
              std::string("VNLPKT_") + testsupport::kFirstNetCfg)
        << "\\Device\\VNLPKT_X opens \\\\.\\VNLPKT_X";
    // The request is the data plus 11 bytes: 100 gives 111 here, and the 4-byte filter below gives
    // 15, three words and three more bytes.
    EXPECT_EQ(LastRequest(protocol::kPacketServiceName).input.size(), 111u);
    EXPECT_EQ(LastRequest(protocol::kPacketServiceName).outputSize, 111u);
    // NDIS reports a connected medium as 0.
    EXPECT_EQ(query.DataWord(), 0u);

    ASSERT_TRUE(adapter.SetPacketFilter(8));
    EXPECT_EQ(LastRequest(protocol::kPacketServiceName).input,
              Words({OID_GEN_CURRENT_PACKET_FILTER, 4, 8}, 15));

    const BYTE broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(adapter.SetOptionAddress(2, broadcast));
    // A 4-byte option and a 6-byte address, filled up to 12 bytes.
    EXPECT_EQ(LastRequest(protocol::kPacketServiceName).input,
              (std::vector<BYTE>{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_TRUE(adapter.SetOption(1));
    EXPECT_EQ(LastRequest(protocol::kPacketServiceName).input, Words({1}, 4));
    EXPECT_TRUE(adapter.SetOption2(7, 9));
    EXPECT_EQ(LastRequest(protocol::kPacketServiceName).input, Words({7, 9}, 8));

    HANDLE first = adapter.m_hDevice;
    adapter.Open();
    EXPECT_NE(adapter.m_hDevice, first) << "opening again closes the old handle first";
    EXPECT_FALSE(CloseHandle(first));
    // Both outcomes of Close are nonzero, so a caller cannot test the result as a plain truth
    // value.
    EXPECT_EQ(adapter.Close(), static_cast<DWORD>(TRUE));
    EXPECT_EQ(adapter.m_hDevice, INVALID_HANDLE_VALUE);
    EXPECT_EQ(adapter.Close(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(adapter.Request(FALSE, query.Get())) << "a closed channel";
}

TEST_F(ChannelTest, AnAdapterDestroyedOpenClosesItsHandle) {
    std::string trace;
    platform::SetTraceCapture([&](const std::string& line) { trace += line; });
    auto* adapter = new CPacketAdapter();
    OpenFirstAdapter(*adapter);
    HANDLE handle = adapter->m_hDevice;
    delete adapter;
    // The capture refers to the local string, so it is removed before that string goes away.
    platform::SetTraceCapture({});
    EXPECT_EQ(trace, "Enter ~CNdisAdaper\nLeave ~CNdisAdaper\n");
    // The adapter is gone, so the saved handle is used directly to show that the destructor closed
    // it.
    COidRequestBuffer query(OID_GEN_LINK_SPEED, 100);
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(handle, IOCTL_PACKET_QUERY_OID, query.Get(), 111, query.Get(), 111,
                                 &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ChannelTest, AnOverlongDeviceNameOpensNothing) {
    CPacketAdapter adapter;
    std::memset(adapter.m_szDeviceName, 'A', sizeof adapter.m_szDeviceName - 1);
    adapter.Open();
    EXPECT_EQ(adapter.m_hDevice, INVALID_HANDLE_VALUE);
}

// The length is at bytes 12 and 13, low byte first. Length 0 compares nothing, so a changed byte 5
// goes unseen; -2, stored as 0xFFFE, is never equal; frames of different size are not equal
// either.
TEST(IoPacketTest, FramesAreEqualByTheLengthAtByte12) {
    struct Case {
        DWORD size1, size2;
        int length;
        bool differ;
        BOOL equal;
    };
    const Case cases[] = {
        {60, 60, 60, false, TRUE}, {60, 60, 60, true, FALSE},  {60, 59, 60, false, FALSE},
        {60, 60, 0, true, TRUE},   {60, 60, -2, false, FALSE}, {60, 60, 20, false, TRUE},
    };
    for (const auto& c : cases) {
        CIoPacket a(c.size1), b(c.size2);
        for (DWORD i = 0; i < c.size1; ++i)
            a.m_pData[i] = static_cast<BYTE>(i);
        for (DWORD i = 0; i < c.size2; ++i)
            b.m_pData[i] = static_cast<BYTE>(i);
        // Written after the fill, as the length replaces two of its bytes.
        for (CIoPacket* p : {&a, &b}) {
            p->m_pData[12] = static_cast<BYTE>(c.length & 0xFF);
            p->m_pData[13] = static_cast<BYTE>((c.length >> 8) & 0xFF);
        }
        if (c.differ)
            a.m_pData[5] ^= 0xFF;
        EXPECT_EQ(a.IsEqual(b), c.equal) << c.size1 << "/" << c.size2 << " length " << c.length;
    }
}

} // namespace
