/*
 * Puts the lab hardware behind the platform's service, device and setup calls, and lets tests
 * drive it in two ways. Service and device helpers go through the Windows-style API in this
 * process, while ChangeLab and ChangeDevice edit the lab file at its default path. SetUp must have
 * run first, because it chooses the source, registers the drivers with it and makes the machine
 * folder. The source stays in m_source, where RestartCount later reads its counters.
 */
#include "support/lab_fixture.h"

#include "drivers/driver_setup.h"
#include "hardware/mac_address.h"
#include "hardware/selection/hardware_selection.h"
#include "hardware/sim/lab_file.h"
#include "hardware/sim/lab_source.h"
#include "platform/kernel/device_io.h"
#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/services/services.h"
#include "platform/setup/device_installation.h"
#include "protocol/driver_protocol.h"

#include <cstring>

namespace testsupport {

void LabTest::SetUp() {
    m_source = hardware::ChooseSource();
    drivers::RegisterWithPlatform(m_source);
    std::string error;
    ASSERT_TRUE(platform::EnsureMachineFolder(&error)) << error;
}

// Chkdrv20 is created here, while NetXfr is only opened and so must already be registered. Each
// step ends the function through ASSERT if a handle is missing, whereas a failed start is recorded
// and the rest still runs.
void LabTest::StartDrivers() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE diag = CreateServiceA(manager, protocol::kDiagServiceName, protocol::kDiagServiceName,
                                    SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                    SERVICE_ERROR_NORMAL, "System32\\Drivers\\Chkdrv20.sys",
                                    nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(diag, nullptr) << GetLastError();
    EXPECT_TRUE(StartServiceA(diag, 0, nullptr));
    CloseServiceHandle(diag);
    SC_HANDLE packet = OpenServiceA(manager, protocol::kPacketServiceName, SERVICE_START);
    ASSERT_NE(packet, nullptr);
    EXPECT_TRUE(StartServiceA(packet, 0, nullptr));
    CloseServiceHandle(packet);
    CloseServiceHandle(manager);
}

namespace {

// Opens the named service with one right, acts on it and closes both handles.
BOOL WithService(const char* name, DWORD access, const std::function<BOOL(SC_HANDLE)>& act) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, name, access);
    // A service that cannot be opened gives FALSE without act being called, so act may rely on a
    // valid handle.
    const BOOL result = service && act(service);
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

} // namespace

void LabTest::StartService(const char* name) {
    EXPECT_TRUE(
        WithService(name, SERVICE_START, [](SC_HANDLE s) { return StartServiceA(s, 0, nullptr); }));
}

// ControlService needs a place to write the status, though only its success is checked.
void LabTest::StopService(const char* name) {
    EXPECT_TRUE(WithService(name, SERVICE_STOP, [](SC_HANDLE s) {
        SERVICE_STATUS status{};
        return ControlService(s, SERVICE_CONTROL_STOP, &status);
    }));
}

void LabTest::ChangeLab(const std::function<void(hardware::sim::Lab&)>& change) {
    hardware::sim::LabFile file(hardware::sim::LabFile::DefaultPath());
    std::string error;
    ASSERT_TRUE(file.Update(
        [&](hardware::sim::Lab& lab, std::string&) {
            // The callback always reports success, so a failed assertion here comes from Update
            // itself, with its reason in error.
            change(lab);
            return true;
        },
        error))
        << error;
}

// The text must parse as a MAC, since the result is dereferenced unchecked. A MAC that matches no
// device changes nothing and fails no check.
void LabTest::ChangeDevice(const std::string& mac,
                           const std::function<void(hardware::sim::LabNetworkDevice&)>& change) {
    ChangeLab([&](hardware::sim::Lab& lab) {
        for (auto& device : lab.devices)
            if (device.mac == *hardware::ParseMac(mac))
                change(device);
    });
}

// Finds the instance id for the MAC in the lab file, then asks the live source for that id's
// count. The result is -1 if the source is not a LabSource, the lab cannot be read or no device
// matches, so -1 never means zero restarts.
int LabTest::RestartCount(const std::string& mac) {
    auto source = std::dynamic_pointer_cast<hardware::sim::LabSource>(m_source);
    hardware::sim::LabFile file(hardware::sim::LabFile::DefaultPath());
    auto lab = file.Current();
    if (!source || !lab)
        return -1;
    for (const auto& device : lab->devices)
        if (device.mac == *hardware::ParseMac(mac))
            return source->RestartCount(device.info.instanceId);
    return -1;
}

HANDLE LabTest::OpenDevice(const std::string& name) {
    const std::string path = "\\\\.\\" + name;
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// The answer overwrites the request in block, whose size limits both directions and does not
// change. The returned byte count is dropped, so callers cannot tell how much of the block is
// answer.
DWORD LabTest::Control(HANDLE device, DWORD code, std::vector<BYTE>& block) {
    DWORD returned = 0;
    const auto size = static_cast<DWORD>(block.size());
    if (DeviceIoControl(device, code, block.data(), size, block.data(), size, &returned, nullptr))
        return ERROR_SUCCESS;
    return GetLastError();
}

// The caller owns the returned device set and has to destroy it.
void* LabTest::OpenNetDevices() {
    GUID guid{};
    DWORD count = 0;
    SetupDiClassGuidsFromNameA("Net", &guid, 1, &count);
    return SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT);
}

bool LabTest::DeviceElement(void* set, DWORD index, SP_DEVINFO_DATA& element) {
    element = SP_DEVINFO_DATA{};
    // The setup API reads cbSize to recognise the structure, so it must be set before the call.
    element.cbSize = sizeof element;
    return SetupDiEnumDeviceInfo(set, index, &element);
}

// Packs the words from offset 0 and leaves the rest zero. On a little-endian machine Words({1,
// 0xE800}, 12) gives 01 00 00 00, 00 E8 00 00 and four zero bytes. The size must be at least four
// times the number of words, as nothing checks it.
std::vector<BYTE> LabTest::Words(std::initializer_list<DWORD> words, size_t size) {
    std::vector<BYTE> block(size, 0);
    size_t index = 0;
    for (DWORD word : words)
        std::memcpy(block.data() + 4 * index++, &word, 4);
    return block;
}

// The index counts words, not bytes: index 2 reads bytes 8 to 11, so the block must hold at least
// 12.
DWORD LabTest::Word(const std::vector<BYTE>& block, size_t index) {
    DWORD value = 0;
    std::memcpy(&value, block.data() + 4 * index, 4);
    return value;
}

CommandResult LabTest::RunOnFolder(const std::string& program, const std::string& arguments) {
    return RunCommand("PROBIX_PREFIX='" + Root().string() + "' PROBIX_TIME_SCALE=1000 " + program +
                      " " + arguments);
}

} // namespace testsupport
