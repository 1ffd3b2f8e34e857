// The document: the whole hardware set-up of the program and its adapter inventory.
#pragma once

#include "core/driver_service.h"
#include "driver_channels/hw_access.h"
#include "driver_channels/ndis_adapter.h"
#include "framework/core/document.h"

#include "protocol/program_settings.h"

#include "platform/services/driver_use.h"
#include "platform/setup/device_installation.h"
#include "platform/version.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CAdapterPagesHost;

class CProbix4420Doc : public framework::CDocument {
public:
    // Loads the drivers, opens the diagnostic channel and builds the adapter inventory. A
    // failure shows its message and asks the program to end.
    CProbix4420Doc();
    ~CProbix4420Doc() override;
    CProbix4420Doc(const CProbix4420Doc&) = delete;
    CProbix4420Doc& operator=(const CProbix4420Doc&) = delete;

    CNdisAdaper* GetCurrentAdapter() const;
    int GetCurrentIndex() const;
    BOOL SetCurrentAdapter(int index);
    // Unloads the drivers and destroys the inventory.
    void OnCloseDocument() override;
    // Builds the inventory again after interfaces came, went or were renamed, keeping the
    // current adapter where it still exists (by its MAC address). Nothing while a test runs.
    // TRUE when the inventory was built again; the views then hear kAdaptersChangedHint.
    BOOL RediscoverAdapters();
    static constexpr LPARAM kAdaptersChangedHint = 0x4164; // "Ad"

    // The adapter property view, once the main window has one.
    void SetPagesHost(CAdapterPagesHost* host) { m_pPagesHost = host; }

    // Writes one of the program's settings into its settings key; FALSE when it cannot.
    BOOL WriteSetting(protocol::settings::Setting setting, BOOL on);

    BOOL m_bShowTrayIcon = 1;
    BOOL m_bNotifyLinkChanges = 1;
    BOOL m_bStartupLaunch = 0;
    BOOL m_bDriversReady = 0;
    std::atomic<BOOL> m_bBusy{0}; // set and cleared by the test run across threads
    std::string m_strAppDir;
    HDEVINFO m_hDevInfo = INVALID_HANDLE_VALUE;
    CDriverService* m_pProtocolService = nullptr;
    CDriverService* m_pDiagService = nullptr;
    CDiagDriver* m_pDiagDriver = nullptr;
    std::vector<CNdisAdaper*> m_Adapters;
    int m_nCurrentAdapter = -1;
    OSVERSIONINFOA m_OsVersion{};

private:
    void ReadSettings();
    BOOL LoadDrivers();
    void DiscoverAdapters();
    void CheckProtocol();
    void MatchPciFunctions();
    void Quit();

    CAdapterPagesHost* m_pPagesHost = nullptr;
    // Held from before the drivers load until the program ends.
    std::unique_ptr<platform::DriverUse> m_driverUse;
};
