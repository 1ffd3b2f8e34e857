/*
 * Holds the program's central state: its settings, the two driver services, the list of network
 * adapters and which of them is current. Construction reads the settings, loads the drivers, lists
 * the adapters that answer through the protocol driver, then joins them by MAC address with the
 * controllers found on the PCI bus. The list owns its adapters, and a rediscovery deletes and
 * rebuilds them all, so a pointer from GetCurrentAdapter must not be kept across one. Switching
 * adapters also chooses which pages are shown. Closing the document unloads the drivers and
 * empties the list.
 */
#include "core/probix4420_doc.h"

#include "core/host_diag_run.h"

#include "core/adapter_changes.h"
#include "core/adapter_pages_host.h"
#include "core/advanced_param.h"
#include "framework/core/app_quit.h"
#include "framework/core/message_box.h"
#include "hardware/selection/hardware_selection.h"
#include "protocol/driver_key.h"
#include "protocol/driver_protocol.h"
#include "protocol/program_settings.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "platform/shell_strings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

namespace {

using protocol::settings::kApplicationName;
using protocol::settings::kRunKey;
using protocol::settings::kSettingsKey;
using protocol::settings::Setting;
constexpr DWORD kSettingBufferSize = 255;
constexpr DWORD kRunBufferSize = 260;
constexpr DWORD kKeyTextBufferSize = 128;
constexpr DWORD kDescriptionBufferSize = 1024;
constexpr DWORD kAddressQueryLength = 100;
constexpr int kPciBuses = 8;
constexpr int kPciDevices = 32;
constexpr WORD kSupportedVendor = 0x1D9A;
constexpr WORD kSupportedDevice = 0x4420;

// What the bus scan learned of one matching controller, held until MatchPciFunctions copies it
// into the adapters with the same address.
struct PciFunctionRecord {
    DWORD ioBase = 0;
    BYTE config[protocol::kPciConfigBlockSize] = {};
    BYTE mac[protocol::kMacLength] = {};
    BYTE flags = 0;
};

// Packs the six address bytes into one integer for sorting and comparing. The two bytes not copied
// stay zero, so equal addresses give equal keys. The resulting order is not that of the written
// addresses, but grouping equal ones is enough here.
std::uint64_t AddressKey(const BYTE* mac) {
    std::uint64_t key = 0;
    std::memcpy(&key, mac, protocol::kMacLength);
    return key;
}

// Low byte first, as PCI configuration space stores it: the bytes 9A 1D give 0x1D9A.
WORD Word16(const BYTE* space, size_t offset) {
    return static_cast<WORD>(space[offset] | (space[offset + 1] << 8));
}

DWORD Word32(const BYTE* space, size_t offset) {
    // Copied bytewise, since the offset into the block need not be aligned for a DWORD.
    DWORD value = 0;
    std::memcpy(&value, space + offset, 4);
    return value;
}

} // namespace

CProbix4420Doc::CProbix4420Doc() {
    // The settings and the start-up launch, the system's version, the two drivers, then the
    // adapters the protocol driver serves, matched with the controllers on the PCI bus.
    ReadSettings();
    // GetVersionExA fails unless the structure's size is filled in first.
    m_OsVersion.dwOSVersionInfoSize = sizeof m_OsVersion;
    GetVersionExA(&m_OsVersion);
    // On failure m_bDriversReady is not set and the adapter list stays empty, which also makes
    // RediscoverAdapters refuse.
    if (!LoadDrivers())
        return;
    m_bDriversReady = TRUE;
    DiscoverAdapters();
    MatchPciFunctions();
}

CProbix4420Doc::~CProbix4420Doc() {
    // After a failed start the teardown never ran: the objects go, the drivers stay loaded.
    delete m_pDiagService;
    // After OnCloseDocument these pointers are null and the list is empty, so the deletes do
    // nothing. The device information list is released only here or by a rediscovery.
    delete m_pProtocolService;
    delete m_pDiagDriver;
    for (CNdisAdaper* adapter : m_Adapters)
        delete adapter;
    if (m_hDevInfo != INVALID_HANDLE_VALUE)
        SetupDiDestroyDeviceInfoList(m_hDevInfo);
}

// Opens the settings key without creating it, so the result is FALSE when the key does not exist.
BOOL CProbix4420Doc::WriteSetting(protocol::settings::Setting setting, BOOL on) {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kSettingsKey, &key) != ERROR_SUCCESS)
        return FALSE;
    const char* text = on ? "1" : "0";
    // The length of 2 covers the digit and its terminating zero, which a REG_SZ value has to
    // include.
    const LONG status = RegSetValueExA(key, protocol::settings::Value(setting).name, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text), 2);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void CProbix4420Doc::Quit() {
    framework::AfxPostQuitMessage(0);
}

// Without the settings key the members keep their initial values. The start-up launch is read from
// a separate key, so it is found even then.
void CProbix4420Doc::ReadSettings() {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kSettingsKey, &key) == ERROR_SUCCESS) {
        std::string text = protocol::settings::Value(Setting::kShowTrayIcon).defaultText;
        platform::QueryTextValue(key, protocol::settings::Value(Setting::kShowTrayIcon).name,
                                 kSettingBufferSize, text);
        // StrToIntA gives 0 for text that does not start with a number, so such a value hides the
        // icon too.
        if (StrToIntA(text.c_str()) == 0)
            m_bShowTrayIcon = 0;
        text = protocol::settings::Value(Setting::kNotifyLinkChanges).defaultText;
        platform::QueryTextValue(key, protocol::settings::Value(Setting::kNotifyLinkChanges).name,
                                 kSettingBufferSize, text);
        m_bNotifyLinkChanges = StrToIntA(text.c_str()) != 0;
        m_strAppDir = protocol::settings::Value(Setting::kAppDir).defaultText;
        platform::QueryTextValue(key, protocol::settings::Value(Setting::kAppDir).name,
                                 kSettingBufferSize, m_strAppDir);
        RegCloseKey(key);
    }
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kRunKey, &key) == ERROR_SUCCESS) {
        char launch[kRunBufferSize];
        DWORD size = sizeof launch;
        // Only the existence of the value matters; the command line read into the buffer is not
        // used.
        const LONG status = RegQueryValueExA(key, kApplicationName, nullptr, nullptr,
                                             reinterpret_cast<BYTE*>(launch), &size);
        // A value too long for the buffer exists all the same.
        m_bStartupLaunch = status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
        RegCloseKey(key);
    }
}

// Takes the steps in a fixed order: the shared claim on the drivers, both service objects, the
// protocol driver, the diagnostic driver, then a handle to the latter. Each failure tells the
// user, asks the program to quit and returns FALSE, and the constructor then skips discovery.
BOOL CProbix4420Doc::LoadDrivers() {
    // Used beside any other program of the machine folder: the drivers it starts run while one
    // of them is left, and a stop at its end waits for the last.
    DWORD lockError = ERROR_SUCCESS;
    m_driverUse = platform::DriverUse::Begin(lockError);
    if (!m_driverUse) {
        AfxErrorMessageBox("Cannot use the machine folder " + platform::MachineFolder().string() +
                               ": " + platform::DescribeError(lockError),
                           lockError);
        Quit();
        return FALSE;
    }
    m_pProtocolService = new (std::nothrow)
        CInstalledDriverService(protocol::kPacketServiceName, protocol::kPacketDriverFile);
    m_pDiagService = new (std::nothrow)
        CTemporaryDriverService(protocol::kDiagServiceName, protocol::kDiagDriverFile);
    // Clears the pointers as well as deleting, because the destructor and OnCloseDocument look at
    // them later and would otherwise delete the objects twice.
    auto dropServices = [this] {
        delete m_pProtocolService;
        delete m_pDiagService;
        m_pProtocolService = nullptr;
        m_pDiagService = nullptr;
    };
    if (!m_pProtocolService || !m_pDiagService) {
        AfxMessageBox("Not enough memory for protocol and diagnostic drivers.");
        dropServices();
        Quit();
        return FALSE;
    }
    m_pDiagService->Unload(); // a registration left by an earlier run
    if (!m_pProtocolService->Load()) {
        AfxErrorMessageBox("Fail to load VNL4420 protocol driver. Please uninstall and then "
                           "install this program again.",
                           GetLastError());
        dropServices();
        Quit();
        return FALSE;
    }
    if (!m_pDiagService->Load()) {
        AfxMessageBox("Fail to load VNL4420 diagnostic driver.");
        // The protocol driver was loaded just above, so it is unloaded again before its service
        // object goes.
        m_pProtocolService->Unload();
        dropServices();
        Quit();
        return FALSE;
    }
    m_pDiagDriver = new (std::nothrow) CDiagDriver(protocol::kDiagServiceName);
    if (m_pDiagDriver)
        m_pDiagDriver->Open();
    // Open's outcome is read from the handle, which stays INVALID_HANDLE_VALUE when the device
    // could not be opened.
    if (!m_pDiagDriver || m_pDiagDriver->m_hDevice == INVALID_HANDLE_VALUE) {
        AfxMessageBox("Fail to open VNL4420 diagnostic driver.");
        Quit();
        return FALSE;
    }
    return TRUE;
}

// Walks the present devices of the Net class and keeps those that have a driver key, an instance
// identifier that fits and the PCI bus type. CheckProtocol then drops those the protocol driver
// cannot serve. m_hDevInfo stays open because the adapters' device data refer to it, for instance
// when a device is restarted.
void CProbix4420Doc::DiscoverAdapters() {
    GUID guid{};
    DWORD count = 0;
    if (!SetupDiClassGuidsFromNameA("Net", &guid, 1, &count) || count == 0)
        return;
    m_hDevInfo = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT);
    if (m_hDevInfo == INVALID_HANDLE_VALUE)
        return;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA element{};
        // SetupDiEnumDeviceInfo rejects an element whose size is not set.
        element.cbSize = sizeof element;
        if (!SetupDiEnumDeviceInfo(m_hDevInfo, index, &element))
            break;
        ULONG status = 0, problem = 0;
        // Devices marked as hidden in the Device Manager are left out, as are those whose status
        // cannot be read.
        if (CM_Get_DevNode_Status(&status, &problem, element.DevInst, 0) != CR_SUCCESS ||
            (status & DN_NO_SHOW_IN_DM))
            continue;
        // Until push_back hands the adapter to the list, this loop owns it, so each continue below
        // has to delete it first.
        auto* adapter = new CPacketAdapter();
        adapter->m_DevInfoData = element;
        HKEY key = SetupDiOpenDevRegKey(m_hDevInfo, &adapter->m_DevInfoData, DICS_FLAG_GLOBAL, 0,
                                        DIREG_DRV, KEY_ALL_ACCESS);
        // SetupDiOpenDevRegKey reports failure with INVALID_HANDLE_VALUE and not with a null key.
        if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) {
            delete adapter;
            continue;
        }
        std::string instanceId, busType;
        bool usable = platform::QueryTextValue(key, protocol::driver_key::kNetCfgInstanceId,
                                               kKeyTextBufferSize, instanceId);
        if (usable) {
            // An identifier too long for the name is refused, not cut into another device's name.
            const std::string_view prefix = kPacketNtDevicePrefix;
            // The strict comparison leaves room for the terminating zero. If the name held 64
            // bytes, prefix and identifier could take 63 together, and the copy below adds the
            // zero with its + 1.
            usable = prefix.size() + instanceId.size() < sizeof adapter->m_szDeviceName;
            if (usable) {
                std::memcpy(adapter->m_szDeviceName, prefix.data(), prefix.size());
                std::memcpy(adapter->m_szDeviceName + prefix.size(), instanceId.data(),
                            instanceId.size() + 1);
            }
        }
        usable = usable &&
                 platform::QueryTextValue(key, protocol::driver_key::kBusType, kKeyTextBufferSize,
                                          busType) &&
                 StrToIntA(busType.c_str()) == protocol::kPciBusType;
        RegCloseKey(key);
        if (!usable) {
            delete adapter;
            continue;
        }
        // One byte longer than the size given to the call, and zeroed, so the text is terminated
        // even when the property fills the whole length.
        std::array<char, kDescriptionBufferSize + 1> description{};
        if (SetupDiGetDeviceRegistryPropertyA(m_hDevInfo, &adapter->m_DevInfoData, SPDRP_DEVICEDESC,
                                              nullptr, reinterpret_cast<BYTE*>(description.data()),
                                              kDescriptionBufferSize, nullptr))
            adapter->m_strDescription = description.data();
        else
            adapter->m_strDescription = "Unknown device.";
        m_Adapters.push_back(adapter);
    }
    CheckProtocol();
}

// Keeps only adapters that open through the protocol driver and report an address. The index
// advances only for a kept adapter, since an erase moves the next one into the same place.
void CProbix4420Doc::CheckProtocol() {
    size_t i = 0;
    while (i < m_Adapters.size()) {
        CNdisAdaper* adapter = m_Adapters[i];
        adapter->Open();
        if (adapter->m_hDevice == INVALID_HANDLE_VALUE) {
            delete adapter;
            m_Adapters.erase(m_Adapters.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        COidRequestBuffer block(OID_802_3_CURRENT_ADDRESS, kAddressQueryLength);
        adapter->Request(FALSE, block.Get());
        // No address is six zero bytes, which a failed request leaves too. A sum of the bytes
        // would also drop every adapter whose bytes add up to a multiple of 256.
        const BYTE* address = block->Data;
        if (std::all_of(address, address + protocol::kMacLength, [](BYTE b) { return b == 0; })) {
            adapter->Close();
            delete adapter;
            m_Adapters.erase(m_Adapters.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        std::memcpy(adapter->m_MacAddress, block->Data, protocol::kMacLength);
        // Assigned, not added, so it starts the flags afresh; MatchPciFunctions adds the PCI flag
        // afterwards. The I/O base likewise stays 0 for an adapter without a matching controller.
        adapter->m_byFlags = ADAPTER_FLAG_PROTOCOL;
        adapter->m_dwIoBase = 0;
        adapter->Close();
        ++i;
    }
}

// Scans 8 buses of 32 devices for the supported controller, reads each one's MAC address through
// its I/O base, and gives the adapters with that address the base, the configuration block and the
// PCI flag. It also chooses the current adapter anew, so RediscoverAdapters has to restore the
// user's choice afterwards.
void CProbix4420Doc::MatchPciFunctions() {
    std::vector<PciFunctionRecord> records;
    BYTE block[protocol::kPciConfigBlockSize];
    for (int bus = 0; bus < kPciBuses; ++bus) {
        for (int device = 0; device < kPciDevices; ++device) {
            if (!m_pDiagDriver->ReadPciConfig(bus, device, block))
                continue;
            const BYTE* space = block + protocol::kPciConfigHeaderSize;
            // The low two bits of an I/O base address register are flags and not part of the
            // address: 0xE001 means base 0xE000.
            const DWORD ioBase = Word32(space, 0x10) & ~3u;
            // Accepts only class 02, subclass 00, an Ethernet controller, with the supported
            // vendor and device. A base of 0 means no I/O range was assigned, so the address could
            // not be read through it.
            if (space[0x0B] != 0x02 || space[0x0A] != 0x00 ||
                Word16(space, 0x00) != kSupportedVendor ||
                Word16(space, 0x02) != kSupportedDevice || ioBase == 0)
                continue;
            // The request and its answer share this block: the I/O base goes in as the first
            // DWORD, and the address is taken from byte 4 onwards.
            DWORD macBlock[protocol::DiagBlockSize(IOCTL_DIAG_READ_MAC) / sizeof(DWORD)] = {ioBase,
                                                                                            0, 0};
            m_pDiagDriver->ReadMacAddress(reinterpret_cast<BYTE*>(macBlock));
            PciFunctionRecord record;
            record.ioBase = ioBase;
            std::memcpy(record.config, block, sizeof block);
            std::memcpy(record.mac, reinterpret_cast<BYTE*>(macBlock) + 4, protocol::kMacLength);
            record.flags = ADAPTER_FLAG_PCI;
            records.push_back(record);
        }
    }
    // The records by address, each with its place in the scan: an adapter meets the records of
    // its address in the scan's order, without a walk of them all.
    std::vector<std::pair<std::uint64_t, size_t>> byAddress(records.size());
    for (size_t r = 0; r < records.size(); ++r)
        byAddress[r] = {AddressKey(records[r].mac), r};
    std::sort(byAddress.begin(), byAddress.end());
    m_nCurrentAdapter = -1;
    for (size_t i = 0; i < m_Adapters.size(); ++i) {
        CNdisAdaper* adapter = m_Adapters[i];
        const std::uint64_t key = AddressKey(adapter->m_MacAddress);
        // Starts at place 0, the lowest pair with this key. If records 0 and 2 share an address,
        // both are visited in that order, and the base and configuration of record 2 remain.
        for (auto at = std::lower_bound(byAddress.begin(), byAddress.end(),
                                        std::make_pair(key, size_t{0}));
             at != byAddress.end() && at->first == key; ++at) {
            const PciFunctionRecord& record = records[at->second];
            adapter->m_dwIoBase = record.ioBase;
            std::memcpy(adapter->m_PciConfig, record.config, sizeof record.config);
            adapter->m_byFlags |= record.flags;
            // The first adapter in list order with a matching controller becomes current. If none
            // matches, the first of the list does, and an empty list leaves -1.
            if (m_nCurrentAdapter == -1)
                m_nCurrentAdapter = static_cast<int>(i);
        }
    }
    if (m_nCurrentAdapter == -1 && !m_Adapters.empty())
        m_nCurrentAdapter = 0;
}

// Refuses while a run is busy, because the run works on an adapter that would be deleted here, and
// also when the drivers were not loaded or have been torn down.
BOOL CProbix4420Doc::RediscoverAdapters() {
    if (!m_bDriversReady || !m_pProtocolService || m_bBusy)
        return FALSE;
    BYTE currentMac[protocol::kMacLength] = {};
    const CNdisAdaper* current = GetCurrentAdapter();
    // The address is copied because the adapter object is deleted below. Afterwards current only
    // tells that there was one and must not be dereferenced.
    if (current)
        std::memcpy(currentMac, current->m_MacAddress, sizeof currentMac);
    // The pages let go of the adapters before they go.
    if (m_pPagesHost)
        m_pPagesHost->LeaveActivePage();
    for (CNdisAdaper* adapter : m_Adapters) {
        adapter->Close();
        delete adapter;
    }
    m_Adapters.clear();
    if (m_hDevInfo != INVALID_HANDLE_VALUE)
        SetupDiDestroyDeviceInfoList(m_hDevInfo);
    m_hDevInfo = INVALID_HANDLE_VALUE;
    DiscoverAdapters();
    MatchPciFunctions();
    int kept = -1;
    // Looks for the earlier adapter by address, since its place in the list may have changed.
    for (size_t i = 0; current && kept < 0 && i < m_Adapters.size(); ++i)
        if (std::memcmp(m_Adapters[i]->m_MacAddress, currentMac, sizeof currentMac) == 0)
            kept = static_cast<int>(i);
    if (kept >= 0)
        m_nCurrentAdapter = kept;
    else if (!SetCurrentAdapter(m_nCurrentAdapter) && m_pPagesHost)
        m_pPagesHost->ShowGeneralOnly(); // the current adapter went: the pages follow the new one
    UpdateAllViews(nullptr, kAdaptersChangedHint);
    return TRUE;
}

// Checks the index against the list each time, so an empty list or an index of -1 gives nullptr.
CNdisAdaper* CProbix4420Doc::GetCurrentAdapter() const {
    if (m_nCurrentAdapter < 0 || m_nCurrentAdapter >= static_cast<int>(m_Adapters.size()))
        return nullptr;
    return m_Adapters[static_cast<size_t>(m_nCurrentAdapter)];
}

int CProbix4420Doc::GetCurrentIndex() const {
    return GetCurrentAdapter() ? m_nCurrentAdapter : -1;
}

// An index out of range changes nothing. The active page is left first, while GetCurrentAdapter
// still gives the old adapter and the diagnostic driver still has its I/O base.
BOOL CProbix4420Doc::SetCurrentAdapter(int index) {
    if (index < 0 || index >= static_cast<int>(m_Adapters.size()))
        return FALSE;
    CNdisAdaper* adapter = m_Adapters[static_cast<size_t>(index)];
    if (m_pPagesHost)
        m_pPagesHost->LeaveActivePage();
    if (m_pDiagDriver)
        m_pDiagDriver->m_dwIoBase = adapter->m_dwIoBase;
    if (m_pPagesHost) {
        // The order of the cases matters: the supported family gets all pages, then a host adapter
        // with its own tests, then one with described properties. An adapter that fits none of
        // these shows only the General page.
        if (core::IsSupportedAdapter(*adapter))
            m_pPagesHost->ShowAllPages();
        else if (core::IsHostTestAdapter(*adapter))
            m_pPagesHost->ShowHostPages(core::PropertiesDescribed(*adapter, m_hDevInfo));
        else if (core::PropertiesDescribed(*adapter, m_hDevInfo))
            m_pPagesHost->ShowSettingPages();
        else
            m_pPagesHost->ShowGeneralOnly();
    }
    m_nCurrentAdapter = index;
    return TRUE;
}

// Each pointer is cleared after its delete, so the destructor that follows does not free it again.
// The index is reset with the list, and GetCurrentAdapter gives nullptr from here on.
void CProbix4420Doc::OnCloseDocument() {
    if (m_pDiagService) {
        m_pDiagService->Unload();
        delete m_pDiagService;
        m_pDiagService = nullptr;
    }
    if (m_pProtocolService) {
        m_pProtocolService->Unload();
        delete m_pProtocolService;
        m_pProtocolService = nullptr;
    }
    if (m_pDiagDriver) {
        m_pDiagDriver->Close();
        delete m_pDiagDriver;
        m_pDiagDriver = nullptr;
    }
    for (CNdisAdaper* adapter : m_Adapters)
        delete adapter;
    m_Adapters.clear();
    m_nCurrentAdapter = -1;
    framework::CDocument::OnCloseDocument();
}
