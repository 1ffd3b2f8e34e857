// A machine folder with the default lab, its drivers registered, and helpers to drive them.
#pragma once

#include "support/machine_folder_fixture.h"

#include "hardware/sim/lab_model.h"
#include "platform/setup/device_installation.h"
#include "platform/win_types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The default lab's devices.
inline constexpr const char* kFirstNetCfg = "{6D2A1C40-4420-4E10-9A01-1D9A44200001}";
inline constexpr const char* kSecondNetCfg = "{6D2A1C40-4420-4E10-9A01-1D9A44200002}";
inline constexpr const char* kFirstMac = "00:1D:9A:44:20:01";
inline constexpr DWORD kFirstIoBase = 0xE800;
inline constexpr DWORD kSecondIoBase = 0xD800;

class LabTest : public MachineFolderTest {
protected:
    void SetUp() override;

    // Starts NetXfr and registers and starts Chkdrv20, as the program does at start.
    void StartDrivers();
    void StartService(const char* name);
    void StopService(const char* name);
    // Changes the lab file as prefixctl lab set does.
    void ChangeLab(const std::function<void(hardware::sim::Lab&)>& change);
    void ChangeDevice(const std::string& mac,
                      const std::function<void(hardware::sim::LabNetworkDevice&)>& change);

    // Runs a program on this machine folder at a thousand times real speed.
    CommandResult RunOnFolder(const std::string& program, const std::string& arguments = "");

    // The lab behind the drivers of this test.
    const std::shared_ptr<hardware::HardwareSource>& Source() const { return m_source; }
    // How often the device with that MAC was restarted in this process.
    int RestartCount(const std::string& mac);

    HANDLE OpenDevice(const std::string& name);
    HANDLE OpenAdapter(const std::string& netCfg) { return OpenDevice("VNLPKT_" + netCfg); }
    // One synchronous I/O control with one buffer in both directions, as the channels send it.
    DWORD Control(HANDLE device, DWORD code, std::vector<BYTE>& block);
    // The present network devices, as the document builds its set, and one element of it.
    static void* OpenNetDevices();
    static bool DeviceElement(void* set, DWORD index, SP_DEVINFO_DATA& element);
    static std::vector<BYTE> Words(std::initializer_list<DWORD> words, size_t size);
    static DWORD Word(const std::vector<BYTE>& block, size_t index);

private:
    std::shared_ptr<hardware::HardwareSource> m_source;
};

} // namespace testsupport
