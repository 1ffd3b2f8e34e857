/*
 * Sends control requests to the diagnostic driver and checks its answers for the two lab
 * controllers, from PCI configuration and registers to PHY access and self-tests. A request and
 * its answer share one block: the caller fills the leading words, and the driver puts results in
 * or behind them, where the helpers pick them out by word or byte index. The drivers must be
 * running before the fixture can open the device. Faults are planted on the first controller, so
 * the second serves as the undisturbed one.
 */
#include "drivers/diag_driver.h"
#include "drivers/request_log.h"
#include "platform/clock.h"
#include "platform/kernel/device_io.h"
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "support/lab_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace drivers;
using testsupport::kFirstIoBase;
using testsupport::kSecondIoBase;

class DiagDriverTest : public testsupport::LabTest {
protected:
    void SetUp() override {
        LabTest::SetUp();
        StartDrivers();
        m_device = OpenDevice(protocol::kDiagServiceName);
        ASSERT_NE(m_device, INVALID_HANDLE_VALUE);
        RequestLogOf(protocol::kDiagServiceName).Keep();
    }
    void TearDown() override { CloseHandle(m_device); }

    std::vector<BYTE> PciConfig(DWORD bus, DWORD device, DWORD* error = nullptr) {
        // Four header words take 16 bytes, and the 64 doublewords asked for take 256, which gives
        // 272. Configuration offset n is therefore found at block[16 + n].
        auto block = Words({bus, device, 0, 64}, 272);
        DWORD status = Control(m_device, IOCTL_DIAG_READ_PCI_CONFIG, block);
        if (error)
            *error = status;
        return block;
    }
    DWORD RunCommand(DWORD code, DWORD ioBase) {
        auto block = Words({ioBase, 0, 0}, 12);
        Control(m_device, code, block);
        return Word(block, 1);
    }
    DWORD ReadRegister(DWORD port) {
        auto block = Words({port, 0}, 8);
        EXPECT_EQ(Control(m_device, IOCTL_DIAG_READ_REGISTER, block), ERROR_SUCCESS);
        // The value comes back behind the port word, and only its lowest byte is returned, which
        // is enough for the bit tests made here.
        return block[4];
    }

    HANDLE m_device = INVALID_HANDLE_VALUE;
};

TEST_F(DiagDriverTest, TheDeviceExistsOnlyWhileItsServiceRuns) {
    StopService(protocol::kDiagServiceName);
    EXPECT_EQ(OpenDevice(protocol::kDiagServiceName), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    StartService(protocol::kDiagServiceName);
    HANDLE again = OpenDevice("chkdrv20");
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);

    pid_t other = ::fork(); // another program stops it, as HaltDrv does NetXfr
    // The child leaves through _exit, so it runs neither this fixture's TearDown nor the exit
    // handlers it inherited from the parent.
    if (other == 0) {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceA(manager, protocol::kDiagServiceName, SERVICE_STOP);
        SERVICE_STATUS status{};
        ::_exit(ControlService(service, SERVICE_CONTROL_STOP, &status) ? 0 : 1);
    }
    ::waitpid(other, nullptr, 0);
    // The parent has waited for the child to end, so the stop request has already been made when
    // this open is tried.
    EXPECT_EQ(OpenDevice(protocol::kDiagServiceName), INVALID_HANDLE_VALUE);
}

TEST_F(DiagDriverTest, ConfigurationBlocksOfTheLabControllers) {
    for (DWORD bus : {2u, 3u}) {
        auto block = PciConfig(bus, 0);
        EXPECT_EQ(Word(block, 0), bus) << "the header comes back as sent";
        EXPECT_EQ(Word(block, 3), 64u);
        // Configuration space is little-endian: the vendor ID has its low byte at offset 0, and
        // the device ID follows at offset 2.
        EXPECT_EQ(block[16] | (block[17] << 8), 0x1D9A);
        EXPECT_EQ(block[18] | (block[19] << 8), 0x4420);
        // Offset 0x0B holds the base class, where 2 is a network controller, and 0x0A the
        // subclass, where 0 is Ethernet.
        EXPECT_EQ(block[16 + 0x0B], 0x02);
        EXPECT_EQ(block[16 + 0x0A], 0x00);
        // Offset 0x10 is doubleword 4 of the configuration, and the header adds four words, so
        // BAR0 is word 8 of the block. The mask removes the two low flag bits of an I/O BAR.
        EXPECT_EQ(Word(block, 4 + 4) & ~3u, bus == 2 ? kFirstIoBase : kSecondIoBase)
            << "BAR0 at offset 0x10";
    }
    auto empty = PciConfig(7, 31);
    EXPECT_TRUE(std::all_of(empty.begin() + 16, empty.end(), [](BYTE b) { return b == 0xFF; }))
        << "an empty slot";

    ChangeDevice(testsupport::kFirstMac,
                 [](auto& d) { d.faults.insert(hardware::sim::LabFault::ConfigRead); });
    DWORD error = 0;
    PciConfig(2, 0, &error);
    EXPECT_EQ(error, ERROR_GEN_FAILURE);
    // The fault belongs to one controller, so the other bus must still answer.
    PciConfig(3, 0, &error);
    EXPECT_EQ(error, ERROR_SUCCESS);
}

TEST_F(DiagDriverTest, StationAddressRegistersAndPhy) {
    auto block = Words({kSecondIoBase, 0, 0}, 12);
    ASSERT_EQ(Control(m_device, IOCTL_DIAG_READ_MAC, block), ERROR_SUCCESS);
    // The six address bytes start right behind the I/O base word and end at byte 10 of the 12-byte
    // block.
    EXPECT_EQ(std::vector<BYTE>(block.begin() + 4, block.begin() + 10),
              (std::vector<BYTE>{0x00, 0x1D, 0x9A, 0x44, 0x20, 0x02}));
    block = Words({0x1234, 0, 0}, 12);
    EXPECT_EQ(Control(m_device, IOCTL_DIAG_READ_MAC, block), ERROR_GEN_FAILURE)
        << "nothing decodes that I/O base";

    EXPECT_EQ(ReadRegister(kFirstIoBase + 0x6C) & 0x02, 0x02) << "the link bit";
    ChangeDevice(testsupport::kFirstMac, [](auto& d) { d.cablePlugged = false; });
    EXPECT_EQ(ReadRegister(kFirstIoBase + 0x6C) & 0x02, 0x00);

    // The words are the I/O base, 1 to write or 0 to read, the PHY register and the value. The
    // write puts 2 in register 11, and the read below gets it back in word 3.
    auto phy = Words({kFirstIoBase, 1, 11, 2}, 16);
    ASSERT_EQ(Control(m_device, IOCTL_DIAG_PHY, phy), ERROR_SUCCESS);
    phy = Words({kFirstIoBase, 0, 11, 0}, 16);
    ASSERT_EQ(Control(m_device, IOCTL_DIAG_PHY, phy), ERROR_SUCCESS);
    EXPECT_EQ(Word(phy, 3), 2u);
    // The cable is still unplugged here, so the link bit can come only from loopback.
    EXPECT_EQ(ReadRegister(kFirstIoBase + 0x6C) & 0x02, 0x02) << "loopback links the PHY to itself";
}

TEST_F(DiagDriverTest, AutoNegotiationCompletesAWhileAfterLoopbackEnds) {
    auto nway = [&] {
        auto block = Words({kFirstIoBase, 0, 0}, 12);
        EXPECT_EQ(Control(m_device, IOCTL_DIAG_NWAY, block), ERROR_SUCCESS);
        return Word(block, 2);
    };
    EXPECT_NE(nway(), 0u);
    // Loopback is switched on and then off again; leaving it is what starts the negotiation anew.
    for (DWORD mode : {2u, 0u}) {
        auto phy = Words({kFirstIoBase, 1, 11, mode}, 16);
        ASSERT_EQ(Control(m_device, IOCTL_DIAG_PHY, phy), ERROR_SUCCESS);
    }
    EXPECT_EQ(nway(), 0u);
    // The two sleeps bracket the delay: not complete after 1000 ms, complete after 1600 ms.
    Sleep(1000);
    EXPECT_EQ(nway(), 0u);
    Sleep(600);
    EXPECT_NE(nway(), 0u);

    ChangeDevice(testsupport::kFirstMac,
                 [](auto& d) { d.faults.insert(hardware::sim::LabFault::LinkUnsettled); });
    // Far longer than the 1600 ms that were enough above, so a zero here is not just a slow
    // negotiation.
    Sleep(20000);
    EXPECT_EQ(nway(), 0u) << "a link that never settles";
}

TEST_F(DiagDriverTest, SelfTestsPassUnlessAFaultIsInjected) {
    struct Case {
        std::optional<hardware::sim::LabFault> fault;
        DWORD registerResult, eepromResult;
    };
    // Faults are added and not cleared between rounds. The last case therefore still has the
    // Register fault and expects 2 from both tests.
    for (const Case& c : {Case{std::nullopt, 1, 1}, Case{hardware::sim::LabFault::Register, 2, 1},
                          Case{hardware::sim::LabFault::Eeprom, 2, 2}}) {
        if (c.fault)
            ChangeDevice(testsupport::kFirstMac, [&](auto& d) { d.faults.insert(*c.fault); });
        EXPECT_EQ(RunCommand(IOCTL_DIAG_REGISTER_SELF_TEST, kFirstIoBase), c.registerResult)
            << (c.fault ? hardware::sim::FaultName(*c.fault) : "");
        EXPECT_EQ(RunCommand(IOCTL_DIAG_EEPROM_SELF_TEST, kFirstIoBase), c.eepromResult)
            << (c.fault ? hardware::sim::FaultName(*c.fault) : "");
        EXPECT_EQ(RunCommand(IOCTL_DIAG_REGISTER_SELF_TEST, kSecondIoBase), 1u)
            << "the other controller";
    }
}

TEST_F(DiagDriverTest, WrongSizesAndUnknownCodesFailWithoutTouchingTheBuffer) {
    struct Case {
        DWORD code;
        size_t size;
        DWORD error;
    };
    // 271 is one byte short of a full configuration block, and 16 is the header with no room for
    // data.
    for (const Case& c : {Case{IOCTL_DIAG_READ_PCI_CONFIG, 271, ERROR_INVALID_PARAMETER},
                          Case{IOCTL_DIAG_READ_PCI_CONFIG, 16, ERROR_INVALID_PARAMETER},
                          Case{IOCTL_DIAG_READ_REGISTER, 12, ERROR_INVALID_PARAMETER},
                          Case{IOCTL_DIAG_PHY, 8, ERROR_INVALID_PARAMETER},
                          Case{IOCTL_DIAG_READ_MAC, 0, ERROR_INVALID_PARAMETER},
                          Case{0x83032188, 12, ERROR_INVALID_FUNCTION}}) {
        // Eight bytes more than the driver is told of, so a write past the stated size would show
        // as well as one inside it. They also keep the pointer valid when the size is 0.
        std::vector<BYTE> block(c.size + 8, 0xAB);
        DWORD returned = 99;
        const auto size = static_cast<DWORD>(c.size);
        EXPECT_FALSE(DeviceIoControl(m_device, c.code, block.data(), size, block.data(), size,
                                     &returned, nullptr));
        EXPECT_EQ(GetLastError(), c.error) << std::hex << c.code << " size " << c.size;
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](BYTE b) { return b == 0xAB; }));
    }
    // The block size is right this time, so it is the register number that is refused: PHY
    // registers run from 0 to 31.
    auto phy = Words({kFirstIoBase, 0, 32, 0}, 16);
    EXPECT_EQ(Control(m_device, IOCTL_DIAG_PHY, phy), ERROR_INVALID_PARAMETER) << "PHY register 32";

    ASSERT_TRUE(CloseHandle(m_device));
    auto block = Words({2, 0, 0, 64}, 272);
    EXPECT_EQ(Control(m_device, IOCTL_DIAG_READ_PCI_CONFIG, block), ERROR_INVALID_HANDLE)
        << "a handle used after close";
    // Opened again so that TearDown has a live handle to close.
    m_device = OpenDevice(protocol::kDiagServiceName);
}

TEST_F(DiagDriverTest, TheLogHoldsWhatWasSent) {
    auto block = Words({3, 17, 0, 64}, 272);
    Control(m_device, IOCTL_DIAG_READ_PCI_CONFIG, block);
    auto entries = RequestLogOf(protocol::kDiagServiceName).Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, IOCTL_DIAG_READ_PCI_CONFIG);
    // The answer is written into the same block, yet the entry must equal the request as built,
    // with zeros behind the header.
    EXPECT_EQ(entries[0].input, Words({3, 17, 0, 64}, 272));
    EXPECT_EQ(entries[0].outputSize, 272u);
}

} // namespace
