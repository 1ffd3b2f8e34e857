/*
 * Builds the tabbed pages of the adapter view and changes which of them exist as the current
 * adapter changes. The view makes itself known to the document as its pages host, and the Show
 * methods then add missing pages and delete unwanted ones through EnsurePage and DropPage. A null
 * page field means that the page does not exist, and calls for the Diagnostic page check it first.
 * A new page is added last, so the order of the calls sets the order of the tabs.
 */
#include "layout/rdiag_view.h"

#include "core/probix4420_doc.h"
#include "framework/runtime_class.h"
#include "pages/diagnostic_page.h"
#include "pages/driver_page.h"
#include "pages/general_page.h"
#include "pages/setting_page.h"

#include <new>

void CRDiagView::Register() {
    framework::RegisterRuntimeClass(
        {kClassName, [](QWidget* parent) -> QWidget* { return new CRDiagView(parent); }});
}

// The pages are made before the view has its document, so they are not initialised here.
CRDiagView::CRDiagView(QWidget* parent) : CPropertyView(parent) {
    EnsurePage(m_pGeneralPage, "General", false);
    EnsurePage(m_pDriverPage, "Driver", false);
    EnsurePage(m_pSettingPage, "Setting", false);
    EnsurePage(m_pDiagnosticPage, "Diagnostic", false);
}

CRDiagView::~CRDiagView() {
    if (auto* doc = dynamic_cast<CProbix4420Doc*>(GetDocument())) {
        // The document lets go of its host pointer first, so that it cannot call a view that is
        // being taken apart.
        doc->SetPagesHost(nullptr);
        doc->RemoveView(this);
    }
    // The pages go before the view's own part, in the order General, Driver, Setting,
    // Diagnostic; their tab items go first, so that the view's part finds none of them.
    while (TabControl()->GetItemCount() > 0)
        TabControl()->DeleteItem(0);
    for (CPropertyViewPage* page : {static_cast<CPropertyViewPage*>(m_pGeneralPage),
                                    static_cast<CPropertyViewPage*>(m_pDriverPage),
                                    static_cast<CPropertyViewPage*>(m_pSettingPage),
                                    static_cast<CPropertyViewPage*>(m_pDiagnosticPage)})
        delete page;
}

template <class Page>
void CRDiagView::EnsurePage(Page*& field, const char* title, bool initialise) {
    if (field)
        return;
    // With nothrow a failed allocation leaves the field null, and a later Show call tries again.
    field = new (std::nothrow) Page();
    if (!field)
        return;
    AddPage(field, title);
    if (initialise)
        field->OnInitialUpdate();
}

template <class Page> void CRDiagView::DropPage(Page*& field) {
    if (!field)
        return;
    // The page leaves the tabs before it is deleted, so that the view keeps no pointer to it; the
    // null field lets EnsurePage make it anew.
    RemovePage(field);
    delete field;
    field = nullptr;
}

void CRDiagView::OnInitialUpdate() {
    // The host is set before the base class initialises the view.
    if (auto* doc = dynamic_cast<CProbix4420Doc*>(GetDocument()))
        doc->SetPagesHost(this);
    CPropertyView::OnInitialUpdate();
    auto* doc = dynamic_cast<CProbix4420Doc*>(GetDocument());
    if (!doc || !doc->GetCurrentAdapter())
        ShowGeneralOnly();
}

// An update activates the visible page again; for the Diagnostic page this also sets its counts
// back to 0.
void CRDiagView::OnUpdate(framework::CView*, LPARAM, QObject*) {
    if (CPropertyViewPage* page = GetPage(GetActiveIndex()))
        page->OnSetActive();
}

void CRDiagView::ShowAllPages() {
    EnsurePage(m_pGeneralPage, "General", true);
    EnsurePage(m_pDriverPage, "Driver", true);
    EnsurePage(m_pSettingPage, "Setting", true);
    EnsurePage(m_pDiagnosticPage, "Diagnostic", true);
    SetActivePage(m_pGeneralPage);
    Repaint();
}

void CRDiagView::ShowSettingPages() {
    // The Diagnostic page's tests speak the family's registers: it goes, and comes back last.
    DropPage(m_pDiagnosticPage);
    EnsurePage(m_pGeneralPage, "General", true);
    EnsurePage(m_pDriverPage, "Driver", true);
    EnsurePage(m_pSettingPage, "Setting", true);
    SetActivePage(m_pGeneralPage);
    Repaint();
}

void CRDiagView::ShowHostPages(bool settingPage) {
    // Pages keep their order: a Setting page that comes back goes before the Diagnostic page.
    if (settingPage && !m_pSettingPage)
        DropPage(m_pDiagnosticPage);
    if (!settingPage)
        DropPage(m_pSettingPage);
    EnsurePage(m_pGeneralPage, "General", true);
    EnsurePage(m_pDriverPage, "Driver", true);
    if (settingPage)
        EnsurePage(m_pSettingPage, "Setting", true);
    EnsurePage(m_pDiagnosticPage, "Diagnostic", true);
    SetActivePage(m_pGeneralPage);
    Repaint();
}

// Driver is dropped only here, together with Setting and Diagnostic, so it comes back in second
// place.
void CRDiagView::ShowGeneralOnly() {
    EnsurePage(m_pGeneralPage, "General", true);
    DropPage(m_pDriverPage);
    DropPage(m_pSettingPage);
    DropPage(m_pDiagnosticPage);
    SetActivePage(m_pGeneralPage);
    Repaint();
}

// Lets the active page give up what it holds; the Diagnostic page closes its adapter there.
void CRDiagView::LeaveActivePage() {
    if (CPropertyViewPage* page = GetPage(GetActiveIndex()))
        page->OnKillActive();
}

void CRDiagView::Repaint() {
    viewport()->update();
    update();
}

void CRDiagView::StopTestRun() {
    if (m_pDiagnosticPage)
        m_pDiagnosticPage->OnStopTest();
}

void CRDiagView::OnHotKey() {
    if (m_pDiagnosticPage)
        m_pDiagnosticPage->OnHotKey(0, 0);
}
