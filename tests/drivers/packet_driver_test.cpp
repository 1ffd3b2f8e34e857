/*
 * Tests the packet driver through an adapter handle: OID queries and settings, overlapped reads
 * and writes, and the errors for bad requests. A second handle, to the diagnostic driver, switches
 * the PHY into loopback so that a written frame can return to a read on the same adapter. For that
 * the binding's filter must accept broadcasts, loopback must be on and no loopback fault may be
 * set; the tests take these conditions away one at a time. A read that gets no frame stays pending
 * and has to be cancelled before its Packet is destroyed.
 */
#include "drivers/diag_driver.h"
#include "drivers/packet_driver.h"
#include "drivers/request_log.h"
#include "platform/clock.h"
#include "platform/kernel/device_io.h"
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "support/lab_fixture.h"

#include <cstring>

namespace {

using namespace drivers;
using testsupport::kFirstIoBase;
using testsupport::kFirstMac;
using testsupport::kFirstNetCfg;

// An overlapped frame buffer with its own auto-reset event, as the adapter's packets are.
struct Packet {
    // In the initialisers size means the parameter, not the member. The guard bytes lie behind the
    // stated size, so the driver is not told of them, and the 0xEE fill shows whether they were
    // touched.
    explicit Packet(size_t size, size_t guard = 0)
        : data(size + guard, 0xEE), size(static_cast<DWORD>(size)) {
        // Auto-reset and not signalled at first: one successful wait uses the signal up.
        overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    ~Packet() { CloseHandle(overlapped.hEvent); }
    // A copy would close the same event twice, and a pending request refers to the buffer and
    // OVERLAPPED at their present addresses.
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;
    std::vector<BYTE> data;
    DWORD size;
    OVERLAPPED overlapped{};
};

class PacketDriverTest : public testsupport::LabTest {
protected:
    void SetUp() override {
        LabTest::SetUp();
        StartDrivers();
        m_adapter = OpenAdapter(kFirstNetCfg);
        ASSERT_NE(m_adapter, INVALID_HANDLE_VALUE);
        m_diag = OpenDevice(protocol::kDiagServiceName);
    }
    void TearDown() override {
        CloseHandle(m_adapter);
        CloseHandle(m_diag);
    }

    // A query with Length 100, as the system sends it; returns the data area.
    std::vector<BYTE> Query(DWORD oid, DWORD* error = nullptr, HANDLE adapter = nullptr) {
        auto block = Words({oid, 100}, 111);
        DWORD status = Control(adapter ? adapter : m_adapter, IOCTL_PACKET_QUERY_OID, block);
        if (error)
            *error = status;
        // The driver replaces the requested length with the number of bytes it gave, so a station
        // address query returns 6 of the 100. If a query fails, the block is left as it was and
        // 100 zero bytes come back, so callers who expect failure should look at error.
        return std::vector<BYTE>(block.begin() + 8, block.begin() + 8 + Word(block, 1));
    }
    static std::uint64_t Number(const std::vector<BYTE>& data) {
        std::uint64_t value = 0;
        // At most 8 bytes are copied into a zeroed value, so a 4-byte counter fills the low half
        // on a little-endian machine and the upper half stays 0.
        std::memcpy(&value, data.data(), std::min<size_t>(8, data.size()));
        return value;
    }
    void SetFilter(HANDLE adapter, DWORD filter) {
        auto block = Words({OID_GEN_CURRENT_PACKET_FILTER, 4, filter}, 15);
        ASSERT_EQ(Control(adapter, IOCTL_PACKET_SET_OID, block), ERROR_SUCCESS);
    }
    void Loopback(bool on) {
        // A write of PHY register 11, where 2 turns loopback on and 0 turns it off.
        auto block = Words({kFirstIoBase, 1, 11, on ? 2u : 0u}, 16);
        ASSERT_EQ(Control(m_diag, IOCTL_DIAG_PHY, block), ERROR_SUCCESS);
    }
    // The loopback test's frame: broadcast, its total length at byte 12.
    static void FillTestFrame(Packet& frame) {
        std::fill(frame.data.begin(), frame.data.begin() + 6, 0xFF);
        // The length is little-endian, low byte first. 60 bytes is the smallest Ethernet frame
        // without its checksum, so no padding is needed.
        frame.data[12] = 60;
        frame.data[13] = 0;
        for (size_t i = 14; i < 60; ++i)
            frame.data[i] = static_cast<BYTE>(i);
    }
    // Starts a receive, sends the frame, and gives what arrived (empty when nothing did).
    std::vector<BYTE> LoopFrame(Packet& frame, Packet& receive) {
        DWORD got = 0;
        // The read is started before the write so that a buffer is waiting when the frame returns.
        // FALSE with ERROR_IO_PENDING is the normal outcome for it.
        EXPECT_FALSE(
            ReadFile(m_adapter, receive.data.data(), receive.size, &got, &receive.overlapped));
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
        DWORD sent = 0;
        WriteFile(m_adapter, frame.data.data(), frame.size, &sent, &frame.overlapped);
        // This does not wait, so a lost frame gives an empty result instead of a hang. The receive
        // is then still pending, and the caller must cancel it while the Packet lives.
        if (!GetOverlappedResult(m_adapter, &receive.overlapped, &got, FALSE))
            return {};
        return std::vector<BYTE>(receive.data.begin(), receive.data.begin() + got);
    }

    HANDLE m_adapter = INVALID_HANDLE_VALUE;
    HANDLE m_diag = INVALID_HANDLE_VALUE;
};

TEST_F(PacketDriverTest, EachNetworkDeviceHasItsOwnDevice) {
    EXPECT_EQ(OpenAdapter("{00000000-0000-0000-0000-000000000000}"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE second = OpenAdapter(testsupport::kSecondNetCfg);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // An explicit handle selects the second adapter; leaving it out, as in the next query, falls
    // back to m_adapter.
    EXPECT_EQ(Query(OID_802_3_CURRENT_ADDRESS, nullptr, second),
              (std::vector<BYTE>{0x00, 0x1D, 0x9A, 0x44, 0x20, 0x02}));
    EXPECT_EQ(Query(OID_802_3_CURRENT_ADDRESS),
              (std::vector<BYTE>{0x00, 0x1D, 0x9A, 0x44, 0x20, 0x01}));
    CloseHandle(second);
}

TEST_F(PacketDriverTest, LinkSpeedAndMediaFollowTheCable) {
    EXPECT_EQ(Number(Query(OID_GEN_MEDIA_CONNECT_STATUS)), 0u) << "0 is connected";
    EXPECT_EQ(Number(Query(OID_GEN_LINK_SPEED)), 10000000u) << "1000 Mbit/s in units of 100 bit/s";
    ChangeDevice(kFirstMac, [](auto& d) { d.cablePlugged = false; });
    EXPECT_EQ(Number(Query(OID_GEN_MEDIA_CONNECT_STATUS)), 1u);
    ChangeDevice(kFirstMac, [](auto& d) { d.cablePlugged = true; });
    EXPECT_EQ(Number(Query(OID_GEN_MEDIA_CONNECT_STATUS)), 0u);
}

TEST_F(PacketDriverTest, CountersAdvanceWithTheClockInTheirWidth) {
    auto first = Query(OID_GEN_RCV_OK);
    ASSERT_EQ(first.size(), 8u) << "the first controller counts in 64 bits";
    Sleep(10000);
    // 10 seconds at 95 frames each make 950.
    EXPECT_EQ(Number(Query(OID_GEN_RCV_OK)) - Number(first), 950u) << "95 frames a second";

    HANDLE second = OpenAdapter(testsupport::kSecondNetCfg);
    auto xmit = Query(OID_GEN_XMIT_OK, nullptr, second);
    ASSERT_EQ(xmit.size(), 4u) << "the second counts in 32 bits";
    Sleep(100000);
    // A later reading can be smaller only because the 32-bit counter passed its maximum in these
    // 100 seconds and began again from 0.
    EXPECT_LT(Number(Query(OID_GEN_XMIT_OK, nullptr, second)), Number(xmit)) << "and wraps";
    CloseHandle(second);

    // The two header words and 4 data bytes fit in the 15, so the request is valid though the
    // counter is 8 bytes wide.
    auto small = Words({OID_GEN_RCV_OK, 4}, 15);
    ASSERT_EQ(Control(m_adapter, IOCTL_PACKET_QUERY_OID, small), ERROR_SUCCESS);
    EXPECT_EQ(Word(small, 1), 4u) << "a 64-bit counter in a 4-byte request gives its low half";
}

TEST_F(PacketDriverTest, ABroadcastFrameLoopsBackThroughTheBinding) {
    SetFilter(m_adapter, NDIS_PACKET_TYPE_BROADCAST);
    Loopback(true);
    EXPECT_EQ(Number(Query(OID_GEN_MEDIA_CONNECT_STATUS)), 0u);
    Packet frame(60);
    FillTestFrame(frame);
    Packet receive(1514);
    auto echoed = LoopFrame(frame, receive);
    EXPECT_EQ(echoed, std::vector<BYTE>(frame.data.begin(), frame.data.begin() + 60));
    // Reading the result without waiting left the auto-reset event alone, so the signal is still
    // there for this wait, whose zero timeout makes it a plain check.
    EXPECT_EQ(WaitForSingleObject(receive.overlapped.hEvent, 0), WAIT_OBJECT_0)
        << "the receive event is signalled";
    EXPECT_EQ(Number(Query(OID_GEN_CURRENT_PACKET_FILTER)), NDIS_PACKET_TYPE_BROADCAST);
}

TEST_F(PacketDriverTest, WhatKeepsAFrameFromComingBack) {
    Packet frame(60);
    FillTestFrame(frame);
    {
        SetFilter(m_adapter, 0);
        Loopback(true);
        Packet receive(1514);
        EXPECT_TRUE(LoopFrame(frame, receive).empty()) << "the binding's filter takes no broadcast";
        // The receive is still pending and refers to a buffer that ends with this block. It would
        // also make the next read fail with ERROR_BUSY.
        CancelIo(m_adapter);
    }
    {
        SetFilter(m_adapter, NDIS_PACKET_TYPE_BROADCAST);
        Loopback(false);
        Packet receive(1514);
        EXPECT_TRUE(LoopFrame(frame, receive).empty()) << "out on the wire";
        CancelIo(m_adapter);
    }
    // The broadcast filter set in the block above is still in force, so with loopback on again
    // only the fault can hold the frame back.
    Loopback(true);
    ChangeDevice(kFirstMac,
                 [](auto& d) { d.faults.insert(hardware::sim::LabFault::LoopbackLost); });
    Packet receive(1514);
    EXPECT_TRUE(LoopFrame(frame, receive).empty());
    DWORD got = 0;
    // Asking without waiting tells a read that is still pending from one that ended in an error.
    EXPECT_FALSE(GetOverlappedResult(m_adapter, &receive.overlapped, &got, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_TRUE(CancelIo(m_adapter));
    // Waiting is possible now because the cancel completes the read; without it this call could
    // block for good.
    EXPECT_FALSE(GetOverlappedResult(m_adapter, &receive.overlapped, &got, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);

    // Assigning the set also removes LoopbackLost, so the frame does return, at its full length
    // but with different bytes.
    ChangeDevice(kFirstMac, [](auto& d) { d.faults = {hardware::sim::LabFault::LoopbackChanged}; });
    Packet again(1514);
    auto echoed = LoopFrame(frame, again);
    ASSERT_EQ(echoed.size(), 60u);
    EXPECT_NE(echoed, std::vector<BYTE>(frame.data.begin(), frame.data.begin() + 60));
}

TEST_F(PacketDriverTest, AFrameLargerThanTheBufferNeverOverrunsIt) {
    SetFilter(m_adapter, NDIS_PACKET_TYPE_BROADCAST);
    Loopback(true);
    Packet frame(60);
    FillTestFrame(frame);
    // 20 bytes for a 60-byte frame, with 16 guard bytes behind them.
    Packet receive(20, 16);
    DWORD got = 0;
    ReadFile(m_adapter, receive.data.data(), receive.size, &got, &receive.overlapped);
    WriteFile(m_adapter, frame.data.data(), frame.size, &got, &frame.overlapped);
    EXPECT_FALSE(GetOverlappedResult(m_adapter, &receive.overlapped, &got, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // The part that fits is still delivered and counted, along with the error.
    EXPECT_EQ(got, 20u);
    EXPECT_TRUE(std::all_of(receive.data.begin() + 20, receive.data.end(),
                            [](BYTE b) { return b == 0xEE; }));

    Packet jumbo(2000);
    std::fill(jumbo.data.begin(), jumbo.data.begin() + 6, 0xFF);
    EXPECT_FALSE(WriteFile(m_adapter, jumbo.data.data(), jumbo.size, &got, &jumbo.overlapped));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER)
        << "larger than the frame size the driver runs with";
}

TEST_F(PacketDriverTest, OneReadAndOneWriteMayBePendingAtOnce) {
    Packet first(1514), second(1514);
    DWORD got = 0;
    // This read stays pending because nothing is sent, and so it blocks the second one.
    EXPECT_FALSE(ReadFile(m_adapter, first.data.data(), first.size, &got, &first.overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(ReadFile(m_adapter, second.data.data(), second.size, &got, &second.overlapped));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    EXPECT_FALSE(ReadFile(m_adapter, first.data.data(), first.size, &got, nullptr))
        << "an overlapped handle";
    // Ends the first read before the two packets go out of scope.
    CancelIo(m_adapter);
}

TEST_F(PacketDriverTest, BadRequestsFailAsADriverWould) {
    struct Case {
        DWORD code;
        std::vector<BYTE> block;
        DWORD error;
    };
    // The errors depend on which check fails: a length of 100 in a 50-byte block is malformed,
    // while a length of 4 is well formed but too small for a 6-byte address. A query-only OID
    // cannot be set, and the last case uses an unknown control code.
    const Case cases[] = {
        {IOCTL_PACKET_QUERY_OID, Words({OID_GEN_LINK_SPEED, 100}, 50), ERROR_INVALID_PARAMETER},
        {IOCTL_PACKET_QUERY_OID, Words({OID_GEN_LINK_SPEED}, 4), ERROR_INVALID_PARAMETER},
        {IOCTL_PACKET_QUERY_OID, Words({OID_802_3_CURRENT_ADDRESS, 4}, 15),
         ERROR_INSUFFICIENT_BUFFER},
        {IOCTL_PACKET_QUERY_OID, Words({0x00010199, 100}, 111), ERROR_NOT_SUPPORTED},
        {IOCTL_PACKET_SET_OID, Words({OID_GEN_LINK_SPEED, 4, 1}, 15), ERROR_NOT_SUPPORTED},
        {IOCTL_PACKET_SET_OPTION, Words({1}, 6), ERROR_INVALID_PARAMETER},
        {0x8000000C, Words({1}, 4), ERROR_INVALID_FUNCTION},
    };
    for (const auto& c : cases) {
        // Control works on a copy, so the original remains to show that a failed request changed
        // nothing.
        auto block = c.block;
        EXPECT_EQ(Control(m_adapter, c.code, block), c.error)
            << std::hex << c.code << " " << Word(c.block, 0);
        EXPECT_EQ(block, c.block) << "the buffer is left as it was";
    }
}

TEST_F(PacketDriverTest, TheLogHoldsTheExactBytes) {
    // Called after SetUp has opened the adapter, so that the two requests below are the only
    // entries expected.
    RequestLogOf(protocol::kPacketServiceName).Keep();
    SetFilter(m_adapter, 8);
    auto option = Words({2, 0xFFFFFFFF, 0xFFFF}, 12);
    Control(m_adapter, IOCTL_PACKET_SET_OPTION, option);
    auto entries = RequestLogOf(protocol::kPacketServiceName).Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, std::string("VNLPKT_") + kFirstNetCfg);
    // 8 is the value of NDIS_PACKET_TYPE_BROADCAST; the entry must match the whole 15-byte block,
    // including the bytes behind the three words.
    EXPECT_EQ(entries[0].input, Words({OID_GEN_CURRENT_PACKET_FILTER, 4, 8}, 15));
    EXPECT_EQ(entries[1].code, IOCTL_PACKET_SET_OPTION);
    EXPECT_EQ(entries[1].input, option);
}

} // namespace
