// OID_REQUEST, the block of an NDIS object query or set, and CIoPacket, a frame buffer with
// its own overlapped-I/O record.
#pragma once

#include "platform/kernel/device_io.h"
#include "protocol/driver_protocol.h"

#include <cstddef>
#include <vector>

// The block sent to the driver is Length + 11 bytes: this header, Length data bytes and three
// spare bytes. Data runs on past the declared byte.
struct OID_REQUEST {
    ULONG Oid;
    ULONG Length;
    BYTE Data[1];
};

constexpr DWORD OID_REQUEST_OVERHEAD = 11;
static_assert(offsetof(OID_REQUEST, Data) == protocol::kOidHeaderSize);

// Storage for an OID_REQUEST with room for length data bytes, zeroed.
class COidRequestBuffer {
public:
    COidRequestBuffer(ULONG oid, ULONG length);
    OID_REQUEST* Get() { return reinterpret_cast<OID_REQUEST*>(m_storage.data()); }
    OID_REQUEST* operator->() { return Get(); }
    // The first 32-bit word of Data.
    DWORD DataWord() const;

private:
    std::vector<ULONG> m_storage;
};

class CIoPacket {
public:
    explicit CIoPacket(DWORD size);
    ~CIoPacket();
    CIoPacket(const CIoPacket&) = delete;
    CIoPacket& operator=(const CIoPacket&) = delete;

    // Frees the buffer and closes the event; the owner then deletes the packet.
    void Release();
    // Equal when the 16-bit length at byte 12 of both frames agrees, fits both, and that many
    // leading bytes match.
    BOOL IsEqual(const CIoPacket& other) const;

    OVERLAPPED m_Overlapped{};
    BYTE* m_pData = nullptr;
    DWORD m_cbSize = 0;
};
