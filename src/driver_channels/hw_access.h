// The channel to the diagnostic driver: CHwAccess supplies defaults, CDiagDriver speaks the
// driver's I/O-control protocol, acting on the controller whose I/O base is in m_dwIoBase.
#pragma once

#include "platform/win_types.h"
#include "protocol/driver_protocol.h"

#include <atomic>
#include <string>

class CHwAccess {
public:
    CHwAccess() = default;
    virtual ~CHwAccess() = default;
    CHwAccess(const CHwAccess&) = delete;
    CHwAccess& operator=(const CHwAccess&) = delete;

    virtual BOOL Open() { return 1; }
    virtual BOOL ReadPciConfig(int bus, int device, BYTE* block) {
        (void)bus, (void)device, (void)block;
        return 1;
    }
    virtual BOOL ReadRegister(DWORD offset, BYTE* value) {
        (void)offset, (void)value;
        return 1;
    }
    virtual BOOL WriteRegister(DWORD offset, BYTE value) {
        (void)offset, (void)value;
        return 1;
    }
    virtual BOOL ReadMacAddress(BYTE* block) {
        (void)block;
        return 1;
    }
    virtual DWORD RunCommand(DWORD code, DWORD value1, DWORD value2) = 0;
    virtual DWORD RunCommand(DWORD code, DWORD value1) {
        (void)code, (void)value1;
        return 1;
    }
    virtual DWORD RunCommand(DWORD code) {
        (void)code;
        return 1;
    }
    virtual BOOL Control857(DWORD value) {
        (void)value;
        return 0;
    }
    virtual BOOL Control860() { return 1; }
    virtual void Close() {}
    virtual BOOL NwayCommand() = 0;
    virtual DWORD IsNwayComplete() = 0;
    virtual WORD ReadPhy(DWORD reg) = 0;
    virtual BOOL WritePhy(DWORD reg, WORD value) = 0;

    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
    std::string m_strName;
    // Written by the GUI thread when the current adapter changes and by the test thread at its
    // start; the two never overlap, but the value crosses threads.
    std::atomic<DWORD> m_dwIoBase{0};
};

class CDiagDriver : public CHwAccess {
public:
    explicit CDiagDriver(const std::string& name);
    ~CDiagDriver() override;

    BOOL Open() override;
    void Close() override;
    BOOL ReadPciConfig(int bus, int device, BYTE* block) override;
    BOOL ReadRegister(DWORD offset, BYTE* value) override;
    BOOL WriteRegister(DWORD offset, BYTE value) override;
    BOOL ReadMacAddress(BYTE* block) override;
    DWORD RunCommand(DWORD code, DWORD value1, DWORD value2) override;
    DWORD RunCommand(DWORD code, DWORD value1) override;
    DWORD RunCommand(DWORD code) override;
    BOOL Control857(DWORD value) override;
    BOOL Control860() override;
    BOOL NwayCommand() override;
    DWORD IsNwayComplete() override;
    WORD ReadPhy(DWORD reg) override;
    BOOL WritePhy(DWORD reg, WORD value) override;

private:
    // One synchronous request with one buffer in both directions.
    BOOL Control(DWORD code, void* block, DWORD size);
};
