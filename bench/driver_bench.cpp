// One DeviceIoControl round trip to each driver on the lab (goal for a register read: under
// 2 microseconds), and the 256-slot PCI scan of start-up.
#include "bench_machine_folder.h"

#include "drivers/diag_driver.h"
#include "drivers/driver_setup.h"
#include "drivers/packet_driver.h"
#include "hardware/selection/hardware_selection.h"
#include "platform/machine_folder.h"
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr DWORD kIoBase = 0xE800;
// The braces hold an adapter's id, in the same form that GrowLabTo gives its copies.
constexpr const char* kAdapter = "\\\\.\\VNLPKT_{6D2A1C40-4420-4E10-9A01-1D9A44200001}";

// Installs a temporary machine folder and starts both drivers, so that a benchmark can open their
// devices. The folder member is constructed before the constructor's body runs, which is why the
// installation lands in the temporary directory. Each benchmark declares this object first,
// outside the timed loop, and closes its device handle before the object's destructor deletes the
// folder.
class LabDrivers {
public:
    LabDrivers() {
        drivers::RegisterWithPlatform(hardware::ChooseSource());
        platform::EnsureMachineFolder();
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        const std::string image = std::string("System32\\Drivers\\") + protocol::kDiagDriverFile;
        // The diagnostic driver's service is created here, while the protocol driver's is only
        // opened below and so must already exist once the folder is installed.
        SC_HANDLE diag = CreateServiceA(
            manager, protocol::kDiagServiceName, protocol::kDiagServiceName, SERVICE_ALL_ACCESS,
            SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(),
            nullptr, nullptr, nullptr, nullptr, nullptr);
        StartServiceA(diag, 0, nullptr);
        SC_HANDLE packet = OpenServiceA(manager, protocol::kPacketServiceName, SERVICE_START);
        StartServiceA(packet, 0, nullptr);
        // Closing the service handles does not stop the drivers; the benchmarks open their devices
        // afterwards.
        CloseServiceHandle(diag);
        CloseServiceHandle(packet);
        CloseServiceHandle(manager);
    }
    static HANDLE Open(const char* path) {
        return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    }

private:
    benchsupport::BenchMachineFolder m_folder;
};

void BM_DiagRegisterRead(benchmark::State& state) {
    LabDrivers lab;
    HANDLE device = LabDrivers::Open("\\\\.\\Chkdrv20");
    BYTE block[8];
    for (auto _ : state) {
        // The request is the port number, 0xE800 + 0x6C = 0xE86C, in the first 4 bytes. The same
        // block receives the reply, so it is cleared and refilled before each call.
        const DWORD port = kIoBase + 0x6C;
        std::memset(block, 0, sizeof block);
        std::memcpy(block, &port, 4);
        DWORD returned = 0;
        benchmark::DoNotOptimize(DeviceIoControl(device, IOCTL_DIAG_READ_REGISTER, block,
                                                 sizeof block, block, sizeof block, &returned,
                                                 nullptr));
    }
    CloseHandle(device);
}
BENCHMARK(BM_DiagRegisterRead);

// The media status asked of the protocol driver, once per iteration.
void QueryMediaStatus(benchmark::State& state, HANDLE device) {
    // The block's size must match the two lengths passed to DeviceIoControl below. The 8-byte
    // header goes at its start and the rest is zeroed on each pass, since the reply shares the
    // buffer.
    std::vector<BYTE> block(111);
    for (auto _ : state) {
        const DWORD header[2] = {OID_GEN_MEDIA_CONNECT_STATUS, 100};
        std::memset(block.data(), 0, block.size());
        std::memcpy(block.data(), header, sizeof header);
        DWORD returned = 0;
        benchmark::DoNotOptimize(DeviceIoControl(device, IOCTL_PACKET_QUERY_OID, block.data(), 111,
                                                 block.data(), 111, &returned, nullptr));
    }
}

void BM_PacketMediaQuery(benchmark::State& state) {
    LabDrivers lab;
    HANDLE device = LabDrivers::Open(kAdapter);
    QueryMediaStatus(state, device);
    CloseHandle(device);
}
BENCHMARK(BM_PacketMediaQuery);

// The same query with the machine folder named by PROBIX_PREFIX, as the programs find it.
void BM_PacketMediaQueryThroughTheEnvironment(benchmark::State& state) {
    LabDrivers lab;
    // Saved before the process setting is cleared, because it is needed for the environment
    // variable and for the restore at the end.
    const std::filesystem::path folder = platform::MachineFolder();
    ::setenv("PROBIX_PREFIX", folder.c_str(), 1);
    // With the setting empty, the open and the queries below have to find the folder through the
    // variable, which is already set by now.
    platform::SetMachineFolder({});
    HANDLE device = LabDrivers::Open(kAdapter);
    QueryMediaStatus(state, device);
    CloseHandle(device);
    // Restored before the variable is removed, so a folder is named throughout.
    platform::SetMachineFolder(folder);
    ::unsetenv("PROBIX_PREFIX");
}
BENCHMARK(BM_PacketMediaQueryThroughTheEnvironment);

// One iteration is the whole scan, 8 buses of 32 slots, so the reported time covers 256 calls.
void BM_PciScan256(benchmark::State& state) {
    LabDrivers lab;
    HANDLE device = LabDrivers::Open("\\\\.\\Chkdrv20");
    // The 16-byte header leaves 256 of the 272 bytes.
    BYTE block[272];
    for (auto _ : state) {
        for (DWORD bus = 0; bus < 8; ++bus) {
            for (DWORD slot = 0; slot < 32; ++slot) {
                const DWORD header[4] = {bus, slot, 0, 64};
                // Clears what the previous slot's reply left behind.
                std::memset(block, 0, sizeof block);
                std::memcpy(block, header, sizeof header);
                DWORD returned = 0;
                DeviceIoControl(device, IOCTL_DIAG_READ_PCI_CONFIG, block, sizeof block, block,
                                sizeof block, &returned, nullptr);
            }
        }
        benchmark::DoNotOptimize(block);
    }
    CloseHandle(device);
}
BENCHMARK(BM_PciScan256)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
