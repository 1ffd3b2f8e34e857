// The adapter property view of the right pane: the tabs General, Driver, Setting and
// Diagnostic for an adapter of the supported family, General alone for any other adapter or
// none. It creates and owns the pages.
#pragma once

#include "core/adapter_pages_host.h"
#include "pages/property_view.h"

class CGeneralPage;
class CDriverPage;
class CSettingPage;
class CDiagnosticPage;

class CRDiagView : public CPropertyView, public CAdapterPagesHost {
public:
    static constexpr const char* kClassName = "CRDiagView";
    // Registers the class so that the splitter can create it by name.
    static void Register();

    explicit CRDiagView(QWidget* parent = nullptr);
    ~CRDiagView() override;

    void OnInitialUpdate() override;
    void OnUpdate(framework::CView* sender, LPARAM hint, QObject* object) override;
    void ShowAllPages() override;
    void ShowSettingPages() override;
    void ShowHostPages(bool settingPage) override;
    void ShowGeneralOnly() override;
    void LeaveActivePage() override;
    // Asks a test run of the Diagnostic page to stop at its next stop point.
    void StopTestRun();
    // The hot key: the Diagnostic page offers External Loopback.
    void OnHotKey();

    CGeneralPage* m_pGeneralPage = nullptr;
    CSettingPage* m_pSettingPage = nullptr;
    CDiagnosticPage* m_pDiagnosticPage = nullptr;
    CDriverPage* m_pDriverPage = nullptr;

private:
    // Creates, adds and (after the view's initial update) initialises a missing page.
    template <class Page> void EnsurePage(Page*& field, const char* title, bool initialise);
    template <class Page> void DropPage(Page*& field);
    void Repaint();
};
