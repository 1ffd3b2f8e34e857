/*
 * Talks to the diagnostic driver through one device handle, turning each hardware operation into a
 * control request. Most methods fill a small block of words that begins with the adapter's I/O
 * base, send it through Control and pick the answer out of the same block. Open has to succeed
 * before any request can reach the driver, and m_dwIoBase has to hold the current adapter's base
 * before the requests that use it.
 */
#include "driver_channels/hw_access.h"
#include "protocol/driver_protocol.h"

#include "platform/kernel/device_io.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kDevicePathSize = 64;
constexpr DWORD kPciConfigRequest = 64;

// A request's block of words, as long as the protocol's table has it.
template <DWORD Code>
using Block = std::array<DWORD, protocol::DiagBlockSize(Code) / sizeof(DWORD)>;

// The commands sent through RunCommand: the I/O base and two values.
using CommandBlock = std::array<DWORD, 3>;
// RunCommand sends this three-word block for whatever code it is given, so a code passed to it
// must have the same block size. The two checked here do.
static_assert(sizeof(CommandBlock) == protocol::DiagBlockSize(IOCTL_DIAG_REGISTER_SELF_TEST) &&
              sizeof(CommandBlock) == protocol::DiagBlockSize(IOCTL_DIAG_EEPROM_SELF_TEST));

} // namespace

CDiagDriver::CDiagDriver(const std::string& name) {
    m_strName = name;
}

// The same buffer serves as input and output, so the driver's answer overwrites the request.
// Callers must read their results from the block afterwards and cannot reuse it as the original
// request.
BOOL CDiagDriver::Control(DWORD code, void* block, DWORD size) {
    DWORD returned = 0;
    return DeviceIoControl(m_hDevice, code, block, size, block, size, &returned, nullptr);
}

CDiagDriver::~CDiagDriver() {
    Close();
}

void CDiagDriver::Close() {
    // Makes a second call harmless, as when the destructor follows an explicit Close.
    if (m_hDevice == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(m_hDevice);
    m_hDevice = INVALID_HANDLE_VALUE;
}

BOOL CDiagDriver::Open() {
    char path[kDevicePathSize];
    const int length = std::snprintf(path, sizeof path, "\\\\.\\%s", m_strName.c_str());
    // snprintf returns the length the full text needs, so a cut-off path shows as 64 or more. The
    // prefix takes 4 characters and the null one, which leaves 59 for the name.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path)
        return FALSE; // a name that does not fit opens nothing, rather than another device
    m_hDevice = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
    return m_hDevice != INVALID_HANDLE_VALUE;
}

// The caller's block must hold kPciConfigBlockSize bytes. It is cleared, given the request header
// at its start, and returned with the driver's answer.
BOOL CDiagDriver::ReadPciConfig(int bus, int device, BYTE* block) {
    std::memset(block, 0, protocol::kPciConfigBlockSize);
    const DWORD header[protocol::kPciConfigHeaderSize / sizeof(DWORD)] = {
        static_cast<DWORD>(bus) & 0xFFFF, static_cast<DWORD>(device) & 0xFFFF, 0,
        kPciConfigRequest};
    std::memcpy(block, header, sizeof header);
    return Control(IOCTL_DIAG_READ_PCI_CONFIG, block, protocol::kPciConfigBlockSize);
}

BOOL CDiagDriver::ReadRegister(DWORD offset, BYTE* value) {
    // The driver gets an absolute port, base plus offset. The register's value comes back in the
    // second word, whose low byte is byte 4 of the block.
    Block<IOCTL_DIAG_READ_REGISTER> block = {m_dwIoBase + offset, 0};
    const BOOL ok = Control(IOCTL_DIAG_READ_REGISTER, block.data(), sizeof block);
    *value = reinterpret_cast<BYTE*>(block.data())[4];
    return ok;
}

BOOL CDiagDriver::WriteRegister(DWORD offset, BYTE value) {
    Block<IOCTL_DIAG_WRITE_REGISTER> block = {m_dwIoBase + offset,
                                              static_cast<DWORD>(value & 0xFF)};
    return Control(IOCTL_DIAG_WRITE_REGISTER, block.data(), sizeof block);
}

// Unlike the register calls, this sends the caller's block as it stands, without the I/O base. It
// must be as long as the protocol's table gives for this code.
BOOL CDiagDriver::ReadMacAddress(BYTE* block) {
    return Control(IOCTL_DIAG_READ_MAC, block, protocol::DiagBlockSize(IOCTL_DIAG_READ_MAC));
}

DWORD CDiagDriver::RunCommand(DWORD code, DWORD value1, DWORD value2) {
    CommandBlock block = {m_dwIoBase, value1, value2};
    Control(code, block.data(), sizeof block);
    // The answer comes back in the slot that carried value1.
    return block[1];
}

DWORD CDiagDriver::RunCommand(DWORD code, DWORD value1) {
    return RunCommand(code, value1, 0);
}

DWORD CDiagDriver::RunCommand(DWORD code) {
    return RunCommand(code, 0, 0);
}

BOOL CDiagDriver::Control857(DWORD value) {
    Block<IOCTL_DIAG_CONTROL_857> block = {m_dwIoBase, value, 0};
    return Control(IOCTL_DIAG_CONTROL_857, block.data(), sizeof block);
}

BOOL CDiagDriver::Control860() {
    Block<IOCTL_DIAG_CONTROL_860> block = {m_dwIoBase, 0};
    return Control(IOCTL_DIAG_CONTROL_860, block.data(), sizeof block);
}

// Shares its control code with IsNwayComplete; the second word tells them apart, 1 here and 0 for
// the query, whose answer arrives in the third word.
BOOL CDiagDriver::NwayCommand() {
    Block<IOCTL_DIAG_NWAY> block = {m_dwIoBase, 1, 0};
    return Control(IOCTL_DIAG_NWAY, block.data(), sizeof block);
}

DWORD CDiagDriver::IsNwayComplete() {
    Block<IOCTL_DIAG_NWAY> block = {m_dwIoBase, 0, 0};
    Control(IOCTL_DIAG_NWAY, block.data(), sizeof block);
    return block[2];
}

// The second word selects the direction, 0 to read and 1 in WritePhy. The register number follows,
// and the fourth word carries the 16-bit value either way.
WORD CDiagDriver::ReadPhy(DWORD reg) {
    Block<IOCTL_DIAG_PHY> block = {m_dwIoBase, 0, reg, 0};
    Control(IOCTL_DIAG_PHY, block.data(), sizeof block);
    return static_cast<WORD>(block[3] & 0xFFFF);
}

BOOL CDiagDriver::WritePhy(DWORD reg, WORD value) {
    Block<IOCTL_DIAG_PHY> block = {m_dwIoBase, 1, reg, static_cast<DWORD>(value & 0xFFFF)};
    return Control(IOCTL_DIAG_PHY, block.data(), sizeof block) ? 1 : 0;
}
