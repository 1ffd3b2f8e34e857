/*
 * These tests build the document on a simulated lab and check what its constructor and
 * OnCloseDocument do to drivers, adapters and settings. The constructor loads both drivers,
 * gathers the adapters and picks a current one, so a test must change the lab, the services or the
 * registry before it creates the document. Choosing another adapter redirects the diagnostic
 * channel and tells the pages host which pages to show. Failures surface as a message box, a quit
 * request and empty members, not as an exception.
 */
#include "core/adapter_names.h"
#include "core/adapter_pages_host.h"
#include "core/probix4420_doc.h"
#include "framework/core/app_quit.h"
#include "hardware/mac_address.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/program_folder.h"
#include "platform/windows_api.h"
#include "protocol/driver_protocol.h"
#include "support/lab_fixture.h"
#include "support/message_box_recorder.h"

#include <cstring>

namespace {

class DocumentTest : public testsupport::LabTest {
protected:
    // The quit request outlives a single document, so it is cleared on both sides of a test.
    // Otherwise the failure provoked in one test would make QuitRequested true in the next.
    void SetUp() override {
        LabTest::SetUp();
        framework::ClearQuitRequest();
    }
    void TearDown() override { framework::ClearQuitRequest(); }

    static std::string Mac(const CNdisAdaper* adapter) {
        hardware::MacAddress mac;
        std::memcpy(mac.data(), adapter->m_MacAddress, 6);
        return hardware::FormatMac(mac);
    }
    // Tells whether the service is registered, not whether it runs; IsServiceRunning answers the
    // latter. After the close the handle is only compared with null, to learn whether the open
    // succeeded.
    static bool ServiceExists(const char* name) {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
        if (service)
            CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return service != nullptr;
    }
    // A null value deletes the setting, which is how a test gets the absent case. The key is
    // created if needed, so this works before any document has been made.
    void SetSetting(const char* name, const char* value) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probix4420", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        if (value)
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(std::strlen(value) + 1));
        else
            RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
};

TEST_F(DocumentTest, TheDefaultLabsInventory) {
    testsupport::MessageBoxRecorder boxes;
    CProbix4420Doc doc;
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_FALSE(framework::QuitRequested());
    EXPECT_TRUE(doc.m_bDriversReady);
    ASSERT_EQ(doc.m_Adapters.size(), 3u) << "the hidden device and the USB adapter are not listed";
    struct Expected {
        const char* mac;
        DWORD ioBase;
        BYTE flags;
    };
    // The flags 0x09 are 0x08 on top of the 0x01 that the third adapter has alone. The two
    // adapters with 0x09 are also the ones with an I/O base.
    const Expected expected[] = {{"00:1D:9A:44:20:01", 0xE800, 0x09},
                                 {"00:1D:9A:44:20:02", 0xD800, 0x09},
                                 {"00:1B:21:3A:4F:10", 0, 0x01}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Mac(doc.m_Adapters[i]), expected[i].mac);
        EXPECT_EQ(doc.m_Adapters[i]->m_dwIoBase, expected[i].ioBase);
        EXPECT_EQ(doc.m_Adapters[i]->m_byFlags, expected[i].flags);
        EXPECT_EQ(doc.m_Adapters[i]->m_hDevice, INVALID_HANDLE_VALUE) << "adapters are left closed";
    }
    // The configuration copy begins 16 bytes into m_PciConfig, so index 24 is its offset 0x08, the
    // revision ID in a PCI header.
    EXPECT_EQ(doc.m_Adapters[1]->m_PciConfig[16 + 0x08], 0x20)
        << "the copy of its own function's configuration";
    EXPECT_EQ(doc.GetCurrentIndex(), 0);
    EXPECT_TRUE(ServiceExists(protocol::kDiagServiceName));
    EXPECT_TRUE(platform::IsServiceRunning(protocol::kPacketServiceName));

    // Closing treats the two services differently: the diagnostic one loses its registration,
    // while the packet one is stopped but stays registered.
    doc.OnCloseDocument();
    EXPECT_FALSE(ServiceExists(protocol::kDiagServiceName));
    EXPECT_FALSE(platform::IsServiceRunning(protocol::kPacketServiceName));
    EXPECT_TRUE(ServiceExists(protocol::kPacketServiceName))
        << "the installation's registration stays";
    EXPECT_EQ(doc.GetCurrentAdapter(), nullptr);
}

TEST_F(DocumentTest, TeardownClosesEveryDeviceHandle) {
    CProbix4420Doc doc;
    // Both handle values are copied before the teardown, so the checks after it need neither the
    // channel nor the adapter. LookupObject gives null once a handle is closed.
    const HANDLE diag = doc.m_pDiagDriver->m_hDevice;
    doc.m_Adapters[0]->Open();
    const HANDLE adapter = doc.m_Adapters[0]->m_hDevice;
    ASSERT_NE(platform::LookupObject(diag), nullptr);
    ASSERT_NE(platform::LookupObject(adapter), nullptr);
    doc.OnCloseDocument();
    EXPECT_EQ(platform::LookupObject(diag), nullptr) << "the diagnostic channel's handle";
    EXPECT_EQ(platform::LookupObject(adapter), nullptr) << "an adapter left open";
}

TEST_F(DocumentTest, ChoosingTheCurrentAdapter) {
    // Records the order of the calls the document makes to its pages host. The two overrides for
    // setting and host pages are there to show up in the list if they were called by mistake.
    struct Pages : CAdapterPagesHost {
        std::vector<std::string> calls;
        void LeaveActivePage() override { calls.push_back("leave"); }
        void ShowAllPages() override { calls.push_back("all"); }
        void ShowSettingPages() override { calls.push_back("settings"); }
        void ShowHostPages(bool setting) override {
            calls.push_back(setting ? "host+settings" : "host");
        }
        void ShowGeneralOnly() override { calls.push_back("general"); }
    } pages;
    CProbix4420Doc doc;
    // With three adapters, -1 and 3 lie just outside the valid range 0 to 2. A refused choice
    // leaves the current index as it was.
    EXPECT_FALSE(doc.SetCurrentAdapter(-1));
    EXPECT_FALSE(doc.SetCurrentAdapter(3));
    EXPECT_EQ(doc.GetCurrentIndex(), 0);
    EXPECT_TRUE(doc.SetCurrentAdapter(1)) << "without a view";
    EXPECT_EQ(doc.m_pDiagDriver->m_dwIoBase, 0xD800u);
    doc.SetPagesHost(&pages);
    // Each switch first leaves the active page. Adapter 2 has no I/O base and gets the general
    // page alone; adapter 0 has one and gets all pages. The diagnostic channel's base follows each
    // switch, dropping to 0 for adapter 2.
    EXPECT_TRUE(doc.SetCurrentAdapter(2));
    EXPECT_EQ(doc.m_pDiagDriver->m_dwIoBase, 0u);
    EXPECT_TRUE(doc.SetCurrentAdapter(0));
    EXPECT_EQ(pages.calls, (std::vector<std::string>{"leave", "general", "leave", "all"}));
    EXPECT_EQ(doc.GetCurrentAdapter(), doc.m_Adapters[0]);
    doc.OnCloseDocument();
}

TEST_F(DocumentTest, WhatDropsAnAdapterFromTheInventory) {
    ChangeLab([](hardware::sim::Lab& lab) {
        // An all-zero address removes an adapter from the list, so of the three only the first is
        // left.
        lab.devices[1].mac = lab.devices[2].mac = *hardware::ParseMac("00:00:00:00:00:00");
        // Bit 0 of a PCI base address register marks I/O space and is no part of the address, so
        // the value 1 means an I/O base of 0.
        lab.pci[2].bar0 = 0x00000001; // the first controller's I/O base is 0
    });
    CProbix4420Doc doc;
    ASSERT_EQ(doc.m_Adapters.size(), 1u);
    EXPECT_EQ(doc.m_Adapters[0]->m_byFlags, ADAPTER_FLAG_PROTOCOL) << "its PCI function is ignored";
    EXPECT_EQ(doc.GetCurrentIndex(), 0) << "without a match the first adapter is current";
    doc.OnCloseDocument();
}

TEST_F(DocumentTest, AnAddressIsKeptWhateverItsBytesAddUpTo) {
    // Each adds up to a multiple of 256, as a random address (a veth's, a bridge's) does one
    // time in 256.
    const std::vector<std::string> addresses = {"00:00:00:00:80:80", "02:00:00:00:00:FE",
                                                "FF:FF:FF:FF:FF:05"};
    // The bytes add up to 256, 256 and 1280, the last being five times 255 plus 5. An emptiness
    // check that summed the bytes into a single byte would get 0 and take these addresses for
    // missing ones.
    ChangeLab([&](hardware::sim::Lab& lab) {
        for (size_t i = 0; i < addresses.size(); ++i)
            lab.devices[i].mac = *hardware::ParseMac(addresses[i]);
    });
    CProbix4420Doc doc;
    ASSERT_EQ(doc.m_Adapters.size(), addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(core::MacText(*doc.m_Adapters[i]), addresses[i]);
    doc.OnCloseDocument();
}

TEST_F(DocumentTest, AdaptersThatShareAnAddressTakeTheLastFunctionOfIt) {
    // The change gives the second device the first one's address before the document matches
    // adapters to PCI functions by address.
    ChangeLab([](hardware::sim::Lab& lab) { lab.devices[1].mac = lab.devices[0].mac; });
    CProbix4420Doc doc;
    ASSERT_EQ(doc.m_Adapters.size(), 3u);
    // Both controllers answer with the one address: both adapters meet both in the bus's order,
    // and the second controller (0xD800) is met last.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(doc.m_Adapters[i]->m_dwIoBase, 0xD800u) << i;
        EXPECT_EQ(doc.m_Adapters[i]->m_byFlags, 0x09) << i;
    }
    EXPECT_EQ(doc.m_Adapters[2]->m_dwIoBase, 0u);
    EXPECT_EQ(doc.GetCurrentIndex(), 0);
    doc.OnCloseDocument();
}

TEST_F(DocumentTest, AnOverlongInstanceIdentifierIsRefused) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE,
                          "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-"
                          "08002be10318}\\0001",
                          &key),
              ERROR_SUCCESS);
    // An identifier of 115 characters costs only this adapter its place: two of the usual three
    // remain and the document still comes up.
    const std::string longId(115, 'X');
    RegSetValueExA(key, "NetCfgInstanceId", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(longId.c_str()),
                   static_cast<DWORD>(longId.size() + 1));
    RegCloseKey(key);
    CProbix4420Doc doc;
    EXPECT_EQ(doc.m_Adapters.size(), 2u);
    doc.OnCloseDocument();
}

TEST_F(DocumentTest, AMissingProtocolDriverEndsTheProgram) {
    // The registration must be gone before the document is built. Windows removes a deleted
    // service once its last handle is closed, hence the closing of the handles before the
    // constructor runs.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, protocol::kPacketServiceName, DELETE_ACCESS);
    ASSERT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);

    testsupport::MessageBoxRecorder boxes;
    CProbix4420Doc doc;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Fail to load VNL4420 protocol driver. Please uninstall and then install this "
              "program again.\nError No: 1060");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Probix4420");
    // The constructor returns normally even here, so its caller has to ask QuitRequested, as
    // InitInstance does. No service object is left, not even for the diagnostic driver. Error 1060
    // in the box is Windows' number for a service that does not exist.
    EXPECT_TRUE(framework::QuitRequested());
    EXPECT_EQ(doc.m_pProtocolService, nullptr);
    EXPECT_EQ(doc.m_pDiagService, nullptr);
    EXPECT_FALSE(doc.m_bDriversReady);
    EXPECT_TRUE(doc.m_Adapters.empty());
}

TEST_F(DocumentTest, AStaleDiagnosticRegistrationIsReplaced) {
    StartDrivers(); // as an earlier run that was killed left it
    // The leftover must cause no box, and the document must end up with a running diagnostic
    // service and the full inventory.
    testsupport::MessageBoxRecorder boxes;
    CProbix4420Doc doc;
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_TRUE(platform::IsServiceRunning(protocol::kDiagServiceName));
    EXPECT_EQ(doc.m_Adapters.size(), 3u);
    doc.OnCloseDocument();
}

TEST_F(DocumentTest, TheTrayIconSetting) {
    struct Case {
        const char* value;
        BOOL shown;
    };
    // The text counts as a number: "00" and "abc" both come to 0 and hide the icon, while "2" is
    // stored as 1. An absent value shows it.
    for (const Case& c : {Case{"0", 0}, Case{"00", 0}, Case{"abc", 0}, Case{"1", 1}, Case{"2", 1},
                          Case{nullptr, 1}}) {
        // The setting is written before each new document, since the document picks it up while it
        // is constructed.
        SetSetting("ShowTrayIcon", c.value);
        CProbix4420Doc doc;
        EXPECT_EQ(doc.m_bShowTrayIcon, c.shown) << (c.value ? c.value : "(absent)");
        EXPECT_EQ(doc.m_strAppDir, platform::ProgramFolder().string())
            << "the machine folder was made by this program";
        doc.OnCloseDocument();
    }
}

TEST_F(DocumentTest, NoAdaptersAtAll) {
    ChangeLab([](hardware::sim::Lab& lab) { lab.devices.clear(); });
    CProbix4420Doc doc;
    EXPECT_TRUE(doc.m_Adapters.empty());
    EXPECT_EQ(doc.GetCurrentAdapter(), nullptr);
    // An empty inventory gives -1 and a null adapter. Index 0 is the fallback only when there is
    // at least one adapter.
    EXPECT_EQ(doc.GetCurrentIndex(), -1);
    doc.OnCloseDocument();
}

} // namespace
