// The adapter object: its identity (device name, station address, I/O base, origin flags,
// description, PCI configuration copy, device-installation element) and, in CPacketAdapter,
// the channel to the protocol driver.
#pragma once

#include "driver_channels/hw_access.h"
#include "driver_channels/io_packet.h"

#include "platform/setup/device_installation.h"

#include <string>

constexpr BYTE ADAPTER_FLAG_PROTOCOL = 0x01;
constexpr BYTE ADAPTER_FLAG_PCI = 0x08;
constexpr size_t ADAPTER_DEVICE_NAME_SIZE = 128;

class CNdisAdaper {
public:
    CNdisAdaper();
    virtual ~CNdisAdaper();
    CNdisAdaper(const CNdisAdaper&) = delete;
    CNdisAdaper& operator=(const CNdisAdaper&) = delete;

    // Returns the handle, or the error of a failed open; callers look at m_hDevice.
    virtual ULONG_PTR Open() { return 0; }
    // Non-zero on success, else the error.
    virtual DWORD Close() { return 0; }
    virtual BOOL Request(BOOL bSet, OID_REQUEST* block) {
        (void)bSet, (void)block;
        return TRUE;
    }
    virtual BOOL Send(CIoPacket* packet, BOOL bWait) {
        (void)packet, (void)bWait;
        return TRUE;
    }
    virtual BOOL Receive(CIoPacket* packet, DWORD* pcbRead, BOOL bWait) {
        (void)packet, (void)pcbRead, (void)bWait;
        return TRUE;
    }
    virtual BOOL WaitIo(CIoPacket* packet, DWORD* pcbTransferred, BOOL bWait) {
        (void)packet, (void)pcbTransferred, (void)bWait;
        return TRUE;
    }
    virtual BOOL Control2() { return TRUE; }
    virtual BOOL SetOption2(DWORD code, DWORD value) = 0;
    virtual BOOL SetOptionAddress(DWORD code, const BYTE* address) = 0;
    virtual BOOL SetOption(DWORD code) = 0;
    virtual BOOL CancelIo() = 0;
    virtual BOOL SetMacAddress(const BYTE* address);

    BOOL SetPacketFilter(DWORD filter);

    BOOL m_bReady = 1;
    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
    char m_szDeviceName[ADAPTER_DEVICE_NAME_SIZE] = {};
    BYTE m_MacAddress[protocol::kMacLength] = {};
    DWORD m_dwIoBase = 0;
    BYTE m_byFlags = 0;
    std::string m_strDescription;
    BYTE m_PciConfig[protocol::kPciConfigBlockSize] = {};
    SP_DEVINFO_DATA m_DevInfoData{};
};

class CPacketAdapter : public CNdisAdaper {
public:
    CPacketAdapter();
    // An adapter destroyed while its device is open closes it.
    ~CPacketAdapter() override;

    ULONG_PTR Open() override;
    DWORD Close() override;
    BOOL Request(BOOL bSet, OID_REQUEST* block) override;
    BOOL Send(CIoPacket* packet, BOOL bWait) override;
    BOOL Receive(CIoPacket* packet, DWORD* pcbRead, BOOL bWait) override;
    BOOL WaitIo(CIoPacket* packet, DWORD* pcbTransferred, BOOL bWait) override;
    BOOL Control2() override;
    BOOL SetOption2(DWORD code, DWORD value) override;
    BOOL SetOptionAddress(DWORD code, const BYTE* address) override;
    BOOL SetOption(DWORD code) override;
    BOOL CancelIo() override;

private:
    BOOL Command(DWORD code, void* buffer, DWORD size);
};
