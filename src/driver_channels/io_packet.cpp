/*
 * Builds zeroed OID request blocks and frame buffers, each frame paired with the event its
 * overlapped I/O signals.
 */
#include "driver_channels/io_packet.h"

#include <cstring>

// Rounds the block up to whole ULONGs and adds one: 4 data bytes need 15, so (4 + 11 + 3) / 4 + 1
// = 5 words, 20 bytes.
COidRequestBuffer::COidRequestBuffer(ULONG oid, ULONG length)
    : m_storage((length + OID_REQUEST_OVERHEAD + sizeof(ULONG) - 1) / sizeof(ULONG) + 1, 0) {
    Get()->Oid = oid;
    Get()->Length = length;
}

DWORD COidRequestBuffer::DataWord() const {
    DWORD value = 0;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(m_storage.data()) + 8, sizeof value);
    return value;
}

CIoPacket::CIoPacket(DWORD size) : m_pData(new BYTE[size]()), m_cbSize(size) {
    m_Overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

CIoPacket::~CIoPacket() {
    Release();
}

// Clearing both members lets the destructor run after an explicit Release.
void CIoPacket::Release() {
    delete[] m_pData;
    m_pData = nullptr;
    if (m_Overlapped.hEvent) {
        CloseHandle(m_Overlapped.hEvent);
        m_Overlapped.hEvent = nullptr;
    }
}

BOOL CIoPacket::IsEqual(const CIoPacket& other) const {
    if (!m_pData || !other.m_pData || m_cbSize < 14 || other.m_cbSize < 14)
        return FALSE;
    // Low byte first: 0x40, 0x00 gives 64. Two zero lengths compare equal, since no bytes are then
    // compared.
    const auto mine = static_cast<std::int16_t>(m_pData[12] | (m_pData[13] << 8));
    const auto theirs = static_cast<std::int16_t>(other.m_pData[12] | (other.m_pData[13] << 8));
    if (mine != theirs)
        return FALSE;
    // Compared unsigned, so that a negative length always exceeds the capacity.
    const auto n = static_cast<DWORD>(static_cast<std::int32_t>(mine));
    if (n > m_cbSize || n > other.m_cbSize)
        return FALSE;
    return std::memcmp(m_pData, other.m_pData, n) == 0;
}
