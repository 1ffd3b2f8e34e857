/*
 * Opens a diagnostic driver's device by name and turns its I/O control codes into methods for PCI
 * configuration, registers, the PHY, the MAC address and link negotiation. Requests go through
 * Control, which hands one buffer to the driver for both directions. Register, PHY and command
 * requests are short DWORD arrays that begin with an address based on m_dwIoBase, and their
 * answers come back in a fixed slot of the same array. Open has to succeed before a request can
 * reach the device.
 */
#include "hw/hw_access.h"
#include "protocol/driver_protocol.h"

#include "platform/kernel/device_io.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kDevicePathSize = 64;
constexpr DWORD kPciConfigRequest = 64;

} // namespace

CDiagDriver::CDiagDriver(const std::string& name) {
    m_strName = name;
}

// The block is both input and output, so an answer overwrites the request that was in it.
BOOL CDiagDriver::Control(DWORD code, void* block, DWORD size) {
    DWORD returned = 0;
    return DeviceIoControl(m_hDevice, code, block, size, block, size, &returned, nullptr);
}

CDiagDriver::~CDiagDriver() {
    Close();
}

// Resetting the handle makes a second call do nothing, so Close followed by the destructor closes
// it once.
void CDiagDriver::Close() {
    if (m_hDevice == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(m_hDevice);
    m_hDevice = INVALID_HANDLE_VALUE;
}

BOOL CDiagDriver::Open() {
    char path[kDevicePathSize];
    // The prefix takes 4 of the 64 bytes and the terminator 1, so a name of up to 59 characters
    // fits.
    const int length = std::snprintf(path, sizeof path, "\\\\.\\%s", m_strName.c_str());
    if (length < 0 || static_cast<size_t>(length) >= sizeof path)
        return FALSE; // a name that does not fit opens nothing, rather than another device
    m_hDevice = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
    return m_hDevice != INVALID_HANDLE_VALUE;
}

// block must have room for PCI_CONFIG_BLOCK_SIZE bytes; its first 16 carry the request.
BOOL CDiagDriver::ReadPciConfig(int bus, int device, BYTE* block) {
    std::memset(block, 0, PCI_CONFIG_BLOCK_SIZE);
    const DWORD header[4] = {static_cast<DWORD>(bus) & 0xFFFF, static_cast<DWORD>(device) & 0xFFFF,
                             0, kPciConfigRequest};
    std::memcpy(block, header, sizeof header);
    return Control(IOCTL_DIAG_READ_PCI_CONFIG, block, PCI_CONFIG_BLOCK_SIZE);
}

// The value is read from byte 4 of the block, the first byte of its second DWORD.
BOOL CDiagDriver::ReadRegister(DWORD offset, BYTE* value) {
    DWORD block[2] = {m_dwIoBase + offset, 0};
    const BOOL ok = Control(IOCTL_DIAG_READ_REGISTER, block, sizeof block);
    *value = reinterpret_cast<BYTE*>(block)[4];
    return ok;
}

BOOL CDiagDriver::WriteRegister(DWORD offset, BYTE value) {
    DWORD block[2] = {m_dwIoBase + offset, static_cast<DWORD>(value & 0xFF)};
    return Control(IOCTL_DIAG_WRITE_REGISTER, block, sizeof block);
}

BOOL CDiagDriver::ReadMacAddress(BYTE* block) {
    return Control(IOCTL_DIAG_READ_MAC, block, 12);
}

// The answer is taken from the second DWORD, the slot that carried value1 on the way in.
DWORD CDiagDriver::RunCommand(DWORD code, DWORD value1, DWORD value2) {
    DWORD block[3] = {m_dwIoBase, value1, value2};
    Control(code, block, sizeof block);
    return block[1];
}

DWORD CDiagDriver::RunCommand(DWORD code, DWORD value1) {
    return RunCommand(code, value1, 0);
}

DWORD CDiagDriver::RunCommand(DWORD code) {
    return RunCommand(code, 0, 0);
}

BOOL CDiagDriver::Control857(DWORD value) {
    DWORD block[3] = {m_dwIoBase, value, 0};
    return Control(IOCTL_DIAG_CONTROL_857, block, sizeof block);
}

BOOL CDiagDriver::Control860() {
    DWORD block[2] = {m_dwIoBase, 0};
    return Control(IOCTL_DIAG_CONTROL_860, block, sizeof block);
}

BOOL CDiagDriver::NwayCommand() {
    DWORD block[3] = {m_dwIoBase, 1, 0};
    return Control(IOCTL_DIAG_NWAY, block, sizeof block);
}

// Shares its control code with NwayCommand: a second DWORD of 1 gives the command, 0 asks for the
// state, which is read from the third.
DWORD CDiagDriver::IsNwayComplete() {
    DWORD block[3] = {m_dwIoBase, 0, 0};
    Control(IOCTL_DIAG_NWAY, block, sizeof block);
    return block[2];
}

// The second DWORD selects the direction, 0 here and 1 in WritePhy; the fourth holds the value, of
// which 16 bits count.
WORD CDiagDriver::ReadPhy(DWORD reg) {
    DWORD block[4] = {m_dwIoBase, 0, reg, 0};
    Control(IOCTL_DIAG_PHY, block, sizeof block);
    return static_cast<WORD>(block[3] & 0xFFFF);
}

BOOL CDiagDriver::WritePhy(DWORD reg, WORD value) {
    DWORD block[4] = {m_dwIoBase, 1, reg, static_cast<DWORD>(value & 0xFFFF)};
    return Control(IOCTL_DIAG_PHY, block, sizeof block) ? 1 : 0;
}
