/*
 * Carries requests, options and frames between the program and the protocol driver through one
 * device handle. Open turns the stored NT device name into a Win32 path and must succeed before
 * anything else is sent; Close puts the handle back to INVALID_HANDLE_VALUE, the mark by which
 * Open and the destructor know whether something is open. Settings and queries go out as I/O
 * controls, frames as overlapped reads and writes. A transfer started without waiting is collected
 * later with WaitIo on the same packet.
 */
#include "driver_channels/ndis_adapter.h"
#include "protocol/driver_protocol.h"

#include "platform/last_error.h"
#include "platform/trace.h"

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kNtDevicePrefixLength = 8; // "\Device\"

} // namespace

CNdisAdaper::CNdisAdaper() {
    // SetupAPI checks this size, so it has to be set before the element is handed to it.
    m_DevInfoData.cbSize = sizeof(SP_DEVINFO_DATA);
}

CNdisAdaper::~CNdisAdaper() {
    OutputDebugStringA("Enter ~CNdisAdaper\n");
    if (m_hDevice != INVALID_HANDLE_VALUE)
        m_bReady = 0;
    OutputDebugStringA("Leave ~CNdisAdaper\n");
}

BOOL CNdisAdaper::SetMacAddress(const BYTE* address) {
    std::memcpy(m_MacAddress, address, sizeof m_MacAddress);
    return TRUE;
}

// Goes through the virtual Request, so the base class alone accepts the filter without sending it.
// Four data bytes make a block of 15.
BOOL CNdisAdaper::SetPacketFilter(DWORD filter) {
    COidRequestBuffer block(OID_GEN_CURRENT_PACKET_FILTER, sizeof(DWORD));
    std::memcpy(block->Data, &filter, sizeof filter);
    return Request(TRUE, block.Get());
}

CPacketAdapter::CPacketAdapter() {
    m_hDevice = INVALID_HANDLE_VALUE;
}

// Swaps the eight-character NT prefix for the Win32 one: "\Device\X" becomes "\\.\X". A stored
// name of eight characters or fewer leaves nothing to open and ends as ERROR_INVALID_NAME.
ULONG_PTR CPacketAdapter::Open() {
    if (m_hDevice != INVALID_HANDLE_VALUE)
        Close();
    constexpr std::string_view kWin32DevicePrefix = "\\\\.\\";
    const size_t nameLength = strnlen(m_szDeviceName, sizeof m_szDeviceName);
    const std::string_view name = nameLength > kNtDevicePrefixLength
                                      ? std::string_view(m_szDeviceName + kNtDevicePrefixLength,
                                                         nameLength - kNtDevicePrefixLength)
                                      : std::string_view();
    char path[ADAPTER_DEVICE_NAME_SIZE];
    // The >= keeps a byte for the terminating zero: with 4 prefix characters and 128 bytes of
    // room, the name may have at most 123.
    if (name.empty() || kWin32DevicePrefix.size() + name.size() >= sizeof path) {
        SetLastError(ERROR_INVALID_NAME);
        return ERROR_INVALID_NAME;
    }
    // Once per adapter as a program starts: put together without a format.
    std::memcpy(path, kWin32DevicePrefix.data(), kWin32DevicePrefix.size());
    std::memcpy(path + kWin32DevicePrefix.size(), name.data(), name.size());
    path[kWin32DevicePrefix.size() + name.size()] = 0;
    // Share mode 0 asks for exclusive use. The overlapped flag is what lets Send and Receive
    // return while a transfer is still pending.
    m_hDevice = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_FLAG_OVERLAPPED, nullptr);
    if (m_hDevice == INVALID_HANDLE_VALUE)
        return GetLastError();
    return reinterpret_cast<ULONG_PTR>(m_hDevice);
}

CPacketAdapter::~CPacketAdapter() {
    if (m_hDevice != INVALID_HANDLE_VALUE)
        Close();
}

// A failed close leaves m_hDevice as it was, so the object still counts as open.
DWORD CPacketAdapter::Close() {
    if (!CloseHandle(m_hDevice))
        return GetLastError();
    m_hDevice = INVALID_HANDLE_VALUE;
    return TRUE;
}

BOOL CPacketAdapter::Request(BOOL bSet, OID_REQUEST* block) {
    // The block serves as input and output, so a query's answer replaces the request. Length must
    // be set beforehand, as the size sent is worked out from it.
    const DWORD size = block->Length + OID_REQUEST_OVERHEAD;
    DWORD returned = 0;
    return DeviceIoControl(m_hDevice, bSet ? IOCTL_PACKET_SET_OID : IOCTL_PACKET_QUERY_OID, block,
                           size, block, size, &returned, nullptr)
               ? TRUE
               : FALSE;
}

namespace {

// Before each read or write: the offsets to 0 and the packet's event reset.
bool PrepareIo(CIoPacket* packet) {
    packet->m_Overlapped.Offset = 0;
    packet->m_Overlapped.OffsetHigh = 0;
    return ResetEvent(packet->m_Overlapped.hEvent) != FALSE;
}

} // namespace

// Without bWait, FALSE may just mean that the write is pending (ERROR_IO_PENDING); packet and
// buffer must then live until it ends. With bWait, the final outcome replaces that first result.
BOOL CPacketAdapter::Send(CIoPacket* packet, BOOL bWait) {
    if (!PrepareIo(packet))
        return FALSE;
    DWORD written = 0;
    BOOL result =
        WriteFile(m_hDevice, packet->m_pData, packet->m_cbSize, &written, &packet->m_Overlapped);
    if (bWait)
        result = GetOverlappedResult(m_hDevice, &packet->m_Overlapped, &written, TRUE);
    return result;
}

BOOL CPacketAdapter::Receive(CIoPacket* packet, DWORD* pcbRead, BOOL bWait) {
    if (!PrepareIo(packet))
        return FALSE;
    DWORD read = 0;
    BOOL result =
        ReadFile(m_hDevice, packet->m_pData, packet->m_cbSize, &read, &packet->m_Overlapped);
    // A read that completes at once reports its count here; a pending one has none yet, and the
    // caller's value stays untouched.
    if (result && pcbRead)
        *pcbRead = read;
    if (bWait) {
        result = GetOverlappedResult(m_hDevice, &packet->m_Overlapped, &read, TRUE);
        if (pcbRead)
            *pcbRead = read;
    }
    return result;
}

// With bWait FALSE this is a poll: a transfer still running gives FALSE with ERROR_IO_INCOMPLETE,
// and the count is left alone.
BOOL CPacketAdapter::WaitIo(CIoPacket* packet, DWORD* pcbTransferred, BOOL bWait) {
    DWORD transferred = 0;
    BOOL result = GetOverlappedResult(m_hDevice, &packet->m_Overlapped, &transferred, bWait);
    if (result && pcbTransferred)
        *pcbTransferred = transferred;
    return result;
}

BOOL CPacketAdapter::Command(DWORD code, void* buffer, DWORD size) {
    DWORD returned = 0;
    DeviceIoControl(m_hDevice, code, buffer, size, buffer, size, &returned, nullptr);
    return TRUE;
}

BOOL CPacketAdapter::Control2() {
    return Command(IOCTL_PACKET_CONTROL2, nullptr, 0);
}

BOOL CPacketAdapter::SetOption2(DWORD code, DWORD value) {
    DWORD buffer[protocol::kOptionValueSize / sizeof(DWORD)] = {code, value};
    return Command(IOCTL_PACKET_SET_OPTION, buffer, sizeof buffer);
}

BOOL CPacketAdapter::SetOptionAddress(DWORD code, const BYTE* address) {
    // Zeroed first, so that any bytes beyond the code and the address do not carry stack contents
    // to the driver.
    BYTE buffer[protocol::kOptionAddressSize] = {};
    std::memcpy(buffer, &code, protocol::kOptionCodeSize);
    std::memcpy(buffer + protocol::kOptionCodeSize, address, protocol::kMacLength);
    return Command(IOCTL_PACKET_SET_OPTION, buffer, sizeof buffer);
}

BOOL CPacketAdapter::SetOption(DWORD code) {
    static_assert(sizeof code == protocol::kOptionCodeSize);
    return Command(IOCTL_PACKET_SET_OPTION, &code, sizeof code);
}

// The system call cancels only what the calling thread started on this handle, so it belongs on
// the thread that issued the transfers.
BOOL CPacketAdapter::CancelIo() {
    ::CancelIo(m_hDevice);
    return TRUE;
}
