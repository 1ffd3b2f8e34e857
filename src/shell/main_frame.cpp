/*
 * Builds the window with its tree and property views, keeps a tray icon in step with the current
 * adapter's link, and decides whether a close hides the window or ends the program. Two timers
 * drive the tray: one tick adds or removes the icon, the other rereads the link once the icon is
 * there. Tray callbacks and messages posted by other programs both arrive at OnMessage. While a
 * test runs, the document's busy flag holds back link reads, tray notifications and closing. The
 * end has a fixed order: active page, splitter, document, then timers and icon.
 */
#include "shell/main_frame.h"

#include "core/probix4420_doc.h"
#include "core/startup_launch.h"
#include "framework/core/gui_thread.h"
#include "framework/desktop_notification.h"
#include "framework/resources.h"
#include "framework/runtime_class.h"
#include "framework/translation.h"
#include "hardware/selection/hardware_selection.h"
#include "layout/lnic_view.h"
#include "layout/rdiag_view.h"
#include "protocol/main_window.h"
#include "resources/resource_ids.h"
#include "shell/about_dlg.h"
#include "shell/adapter_watch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kInitialWidth = 575;
constexpr int kInitialHeight = 420;
constexpr int kTreeIdealWidth = 170;
constexpr const char* kTrayTip = "Talvo Lan Utility";
constexpr const char* kIdleText = " ";
constexpr const char* kExitPrompt = "Quit the application; prompts to save documents";
constexpr const char* kAboutPrompt = "Display program information, version number and copyright";
constexpr const char* kEnableLaunchText = "&Enable Start Up Launch";
constexpr const char* kDisableLaunchText = "&Disable Start Up Launch";
constexpr const char* kSimulatedLabText = "Simulated lab";
constexpr const char* kNotifyLinkText = "&Notify on Link Changes";
constexpr const char* kLinkUpText = "Link up";
constexpr const char* kLinkDownText = "Link down";
// By TrayLink: the icon, and its name in the icon theme for a notice.
constexpr UINT kLinkIcons[] = {IDI_TRAY_CONNECTED, IDI_TRAY_DISCONNECTED, IDI_TRAY_NO_ADAPTER};
constexpr const char* kLinkIconNames[] = {"probix4420-connected", "probix4420-disconnected",
                                          "probix4420-no-adapter"};
constexpr const char* kNoTrayText =
    "This desktop has no notification area: closing the window ends the program.";

} // namespace

CMainFrame::CMainFrame(CProbix4420Doc* document) : m_pDocument(document) {
    setWindowTitle(kMainWindowTitle);
    setWindowIcon(framework::LoadIconResource(IDR_MAINFRAME));
    resize(kInitialWidth, kInitialHeight);
    // Must come before UpdateTrayIcon below, which attaches the tray menu as soon as the icon is
    // added.
    CreateMenus();
    statusBar()->showMessage(kIdleText);
    if (!hardware::HostChosen()) {
        // Nobody should take the lab's adapters for their own.
        auto* lab = new QLabel(framework::Tr(QString(kSimulatedLabText)), statusBar());
        lab->setObjectName("simulatedLab");
        statusBar()->addPermanentWidget(lab);
    }
    OnCreateClient();
    if (m_pDocument)
        new shell::AdapterWatch(*m_pDocument, this);
    UpdateTrayIcon();
    SetTimer(kTrayTimer, kTrayTimerMs);

    // The two callbacks below can outlive the window; this pointer turns null when the frame is
    // gone, and they then do nothing.
    QPointer<CMainFrame> self(this);
    m_endpoint = platform::WindowEndpoint::Create(
        kMainWindowTitle,
        [self](UINT message, WPARAM wParam, LPARAM lParam) {
            // Widgets may be touched only on the GUI thread, so the message is handed over there,
            // and the pointer is tested when the message runs, not when it arrives.
            framework::PostToGuiThread([self, message, wParam, lParam] {
                if (self)
                    self->OnMessage(message, wParam, lParam);
            });
        },
        &m_endpointError);
    // A frame framework::SetWindowProc knows reaches its tray icon's callback message.
    framework::SetWindowProc(reinterpret_cast<HWND>(this),
                             [self](UINT message, WPARAM wParam, LPARAM lParam) {
                                 if (self)
                                     self->OnMessage(message, wParam, lParam);
                             });
}

// Tray notifications and hot keys are acted on and other messages are dropped; a hot key is lost
// too when there is no property view.
void CMainFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TRAYNOTIFY)
        OnTrayNotify(wParam, lParam);
    else if (message == WM_HOTKEY)
        if (CRDiagView* view = PropertyView())
            view->OnHotKey();
}

CMainFrame::~CMainFrame() {
    // Does nothing if OnClose already went through it. The window procedure is then removed
    // because the handle is the frame's own address, which must not stay registered once the frame
    // is gone.
    OnDestroy();
    framework::SetWindowProc(reinterpret_cast<HWND>(this), nullptr);
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(framework::Tr(QString("&File")));
    // Goes through close(), so it only hides the window while the tray icon is shown; the tray
    // menu's Exit calls OnExit and ends the program.
    QAction* exit = file->addAction(framework::Tr(QString("E&xit")), this, [this] { close(); });
    exit->setStatusTip(framework::Tr(QString(kExitPrompt)));
    QMenu* help = menuBar()->addMenu(framework::Tr(QString("&Help")));
    QAction* about = help->addAction(framework::Tr(QString("&About Probix4420...")), this,
                                     [this] { OnAppAbout(); });
    about->setStatusTip(framework::Tr(QString(kAboutPrompt)));

    // Made without a parent widget, so the unique_ptr is its only owner.
    m_trayMenu = std::make_unique<QMenu>();
    m_launchAction =
        m_trayMenu->addAction(framework::Tr(QString("&Launch")), this, [this] { OnLaunch(); });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(framework::Tr(QString("E&xit")), this, [this] { OnExit(); });
    m_startupAction = m_trayMenu->addAction(framework::Tr(QString(kDisableLaunchText)), this,
                                            [this] { OnStartupLaunch(); });
    m_notifyAction = m_trayMenu->addAction(framework::Tr(QString(kNotifyLinkText)), this,
                                           [this] { OnNotifyLinkChanges(); });
    m_notifyAction->setCheckable(true);
    QObject::connect(m_trayMenu.get(), &QMenu::aboutToShow, this, [this] { UpdateTrayMenu(); });
}

bool CMainFrame::OnCreateClient() {
    // Both view classes are registered before FromName looks them up by name below.
    CLNicView::Register();
    CRDiagView::Register();
    m_wndSplitter = new CSwitchSplitterWnd(this);
    if (!m_wndSplitter->CreateStatic(1, 2))
        return false;
    framework::CCreateContext context;
    context.m_pCurrentDoc = m_pDocument;
    m_nTreeViewId =
        m_wndSplitter->AddView(0, 0, framework::FromName(CLNicView::kClassName), &context);
    m_nPropertyViewId =
        m_wndSplitter->AddView(0, 1, framework::FromName(CRDiagView::kClassName), &context);
    setCentralWidget(m_wndSplitter);
    // With the initial width of 575 the tree gets 170 and the property view the remaining 405.
    m_wndSplitter->setSizes({kTreeIdealWidth, width() - kTreeIdealWidth});
    m_wndSplitter->setCollapsible(0, true);
    if (CRDiagView* view = PropertyView(); view && m_pDocument)
        m_pDocument->SetPagesHost(view);
    return true;
}

// Null before the splitter exists, after OnClose has deleted it, or when the view is of another
// class, so callers test the result.
CRDiagView* CMainFrame::PropertyView() const {
    return m_wndSplitter ? dynamic_cast<CRDiagView*>(m_wndSplitter->GetView(m_nPropertyViewId))
                         : nullptr;
}

CLNicView* CMainFrame::TreeView() const {
    return m_wndSplitter ? dynamic_cast<CLNicView*>(m_wndSplitter->GetView(m_nTreeViewId))
                         : nullptr;
}

void CMainFrame::InitialUpdateFrame() {
    if (!m_pDocument)
        return;
    // Walks a copy of the list, so a view whose initial update changes the document's list does
    // not upset the loop.
    for (framework::CView* view : std::vector<framework::CView*>(m_pDocument->Views()))
        view->OnInitialUpdate();
}

// Window handle and kTrayIconId together identify the icon, so adding, changing and deleting it
// all start from this record. Until the link has been read once, it carries the plain icon and the
// general tip.
NOTIFYICONDATAA CMainFrame::TrayRecord() {
    NOTIFYICONDATAA record{};
    record.cbSize = sizeof record;
    record.hWnd = reinterpret_cast<HWND>(this);
    record.uID = kTrayIconId;
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = WM_TRAYNOTIFY;
    if (!m_bLinkKnown) {
        record.hIcon = LoadIconResourceHandle(IDI_TRAY);
        // The record starts zeroed and the last byte is never written, so a tip that is too long
        // is cut and still ends in a null.
        std::strncpy(record.szTip, kTrayTip, sizeof record.szTip - 1);
        return record;
    }
    // The link state is the index, so kLinkIcons and kLinkIconNames must keep the order of
    // core::TrayLink.
    record.hIcon = LoadIconResourceHandle(kLinkIcons[static_cast<size_t>(m_link.link)]);
    std::strncpy(record.szTip, m_link.tip.c_str(), sizeof record.szTip - 1);
    return record;
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id == kLinkTimer)
        UpdateTrayLink();
    else
        UpdateTrayIcon();
}

void CMainFrame::UpdateTrayLink() {
    // A test run has the adapter to itself.
    if (!m_bTrayIconAdded || !m_pDocument || m_pDocument->m_bBusy)
        return;
    const core::LinkSummary now =
        core::ReadLinkSummary(*m_pDocument, sizeof NOTIFYICONDATAA::szTip - 1);
    // This runs up to five times a second; an unchanged summary ends here without a call to the
    // shell.
    if (m_bLinkKnown && now == m_link)
        return;
    // A flip needs an earlier reading of the same, named adapter. Going from a connected adapter
    // to a different, disconnected one changes the icon but gives no notice.
    const bool flipped = m_bLinkKnown && now.adapter == m_link.adapter && !now.adapter.empty() &&
                         now.link != m_link.link;
    // Stored before TrayRecord is called, since the record takes its icon and tip from m_link.
    m_link = now;
    m_bLinkKnown = true;
    NOTIFYICONDATAA record = TrayRecord();
    record.uFlags = NIF_ICON | NIF_TIP;
    Shell_NotifyIconA(NIM_MODIFY, &record);
    if (flipped && m_pDocument->m_bNotifyLinkChanges)
        framework::NotifyDesktop(
            now.link == core::TrayLink::kConnected ? kLinkUpText : kLinkDownText,
            QString::fromStdString(now.tip), kLinkIconNames[static_cast<size_t>(now.link)]);
}

void CMainFrame::OnNotifyLinkChanges() {
    if (!m_pDocument)
        return;
    const BOOL on = !m_pDocument->m_bNotifyLinkChanges;
    // The flag follows only when the setting was written. Qt has already toggled the checkable
    // action by the time this runs, so the menu update below also puts the tick back after a
    // failed write.
    if (m_pDocument->WriteSetting(protocol::settings::Setting::kNotifyLinkChanges, on))
        m_pDocument->m_bNotifyLinkChanges = on;
    UpdateTrayMenu();
}

void CMainFrame::UpdateTrayIcon() {
    if (!m_pDocument || !m_pDocument->m_bDriversReady)
        return;
    NOTIFYICONDATAA record = TrayRecord();
    if (m_pDocument->m_bShowTrayIcon) {
        // Tried again on every tick until it is there: the desktop's tray may start later.
        if (!m_bTrayIconAdded) {
            // The icon comes with the link it shows.
            if (!m_bLinkKnown && !m_pDocument->m_bBusy) {
                // Read here so that the icon does not first appear with the plain picture. During
                // a test the read is skipped, the plain icon is added, and the link timer replaces
                // it after the test.
                m_link = core::ReadLinkSummary(*m_pDocument, sizeof NOTIFYICONDATAA::szTip - 1);
                m_bLinkKnown = true;
                // The record made above predates the link, so it is built again.
                record = TrayRecord();
            }
            m_bTrayIconAdded = Shell_NotifyIconA(NIM_ADD, &record);
            if (m_bTrayIconAdded) {
                UpdateTrayMenu();
                framework::AttachTrayMenu(record.hWnd, record.uID, TrayMenu());
                SettleTrayTimer();
            }
        }
        // Said once: the flag keeps the 100 ms tick from writing the status bar over and over.
        if (!m_bTrayIconAdded && !m_bNoTraySaid && !framework::IsTrayAvailable()) {
            m_bNoTraySaid = true;
            statusBar()->showMessage(framework::Tr(QString(kNoTrayText)));
        }
    } else {
        Shell_NotifyIconA(NIM_DELETE, &record);
        // Cleared so that a later tick adds the icon again if the setting is turned back on.
        m_bTrayIconAdded = 0;
        KillTimer(kLinkTimer);
    }
}

void CMainFrame::ShowWindowNormal() {
    showNormal();
    raise();
    activateWindow();
}

LRESULT CMainFrame::OnTrayNotify(WPARAM, LPARAM lParam) {
    // During a test run notifications are dropped, not kept for later.
    if (!m_pDocument || m_pDocument->m_bBusy)
        return 0;
    switch (lParam) {
    case WM_LBUTTONDBLCLK:
        if (isVisible())
            hide();
        else
            ShowWindowNormal();
        break;
    // The requests of other programs share lParam with the mouse messages of the icon, so their
    // values must stay distinct from those.
    case TRAY_REQUEST_SHOW:
        ShowWindowNormal();
        break;
    case WM_RBUTTONDOWN:
        activateWindow();
        UpdateTrayMenu();
        framework::PopupTrayMenu(reinterpret_cast<HWND>(this), kTrayIconId, TrayMenu());
        break;
    case TRAY_REQUEST_SWITCH_LAUNCH:
        OnStartupLaunch();
        break;
    case TRAY_REQUEST_EXIT:
        OnExit();
        break;
    default:
        break;
    }
    return 0;
}

QMenu* CMainFrame::TrayMenu() {
    return m_trayMenu.get();
}

void CMainFrame::UpdateTrayMenu() {
    if (!m_launchAction)
        return;
    m_launchAction->setEnabled(!isVisible());
    const bool switchable = m_pDocument && core::CanSwitchStartupLaunch(m_pDocument->m_strAppDir);
    m_startupAction->setEnabled(switchable);
    // The text names what a click will do, not the present state: with the launch enabled it
    // offers to disable it.
    m_startupAction->setText(framework::Tr(QString(
        m_pDocument && m_pDocument->m_bStartupLaunch ? kDisableLaunchText : kEnableLaunchText)));
    m_notifyAction->setChecked(m_pDocument && m_pDocument->m_bNotifyLinkChanges);
}

void CMainFrame::RequestEnd() {
    if (m_pDocument && m_pDocument->m_bBusy) {
        // OnClose turns an end away while a test runs, so the run is asked to stop and the flag is
        // looked at again after 100 ms, as often as needed. The frame is the timer's context, so
        // no retry runs after it is destroyed.
        if (CRDiagView* view = PropertyView())
            view->StopTestRun();
        QTimer::singleShot(kTrayTimerMs, this, [this] { RequestEnd(); });
        return;
    }
    OnExit();
}

void CMainFrame::OnLaunch() {
    ShowWindowNormal();
}

void CMainFrame::OnExit() {
    if (!m_pDocument)
        return;
    // Cleared first, because OnClose only hides the window while this flag and the icon are both
    // set.
    m_pDocument->m_bShowTrayIcon = 0;
    UpdateTrayIcon();
    OnClose();
}

void CMainFrame::OnStartupLaunch() {
    if (!m_pDocument)
        return;
    if (!m_pDocument->m_bStartupLaunch) {
        // The flag changes only when the switch succeeded, so after a failure the menu offers the
        // same command again.
        if (core::EnableStartupLaunch(m_pDocument->m_strAppDir))
            m_pDocument->m_bStartupLaunch = 1;
    } else if (core::DisableStartupLaunch()) {
        m_pDocument->m_bStartupLaunch = 0;
    }
    UpdateTrayMenu();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg about(this);
    about.setWindowIcon(windowIcon());
    about.DoModal();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    UpdateTrayMenu();
    SettleTrayTimer();
}

void CMainFrame::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    UpdateTrayMenu();
    SettleTrayTimer();
}

void CMainFrame::SettleTrayTimer() {
    // OnClose hides the window after OnDestroy has stopped the timers; without this test that hide
    // event would start them again.
    if (m_bDestroyed)
        return;
    // The tick adds the icon once a tray is there and follows the General page's check box.
    // Hidden in the tray with its icon there, it has nothing to do but wake the program.
    if (!isVisible() && m_bTrayIconAdded)
        KillTimer(kTrayTimer);
    else if (!IsTimerRunning(kTrayTimer))
        SetTimer(kTrayTimer, kTrayTimerMs);
    // Set on each call, unlike the tick above, because the interval depends on whether the window
    // shows: 200 ms visible, 1000 ms hidden.
    if (m_bTrayIconAdded)
        SetTimer(kLinkTimer, isVisible() ? kLinkShownMs : kLinkHiddenMs);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Keeps Qt from closing the window by itself; OnClose decides whether to hide, to end, or to
    // do nothing during a test.
    event->ignore();
    OnClose();
}

void CMainFrame::OnClose() {
    if (m_bDestroyed || (m_pDocument && m_pDocument->m_bBusy))
        return;
    // Both conditions count: with the setting on but no icon there, a hidden window would leave
    // the user no icon to bring it back.
    if (m_pDocument && m_pDocument->m_bShowTrayIcon && m_bTrayIconAdded) {
        hide();
        return;
    }
    // The pages let go of the adapters before the document destroys them.
    if (CRDiagView* view = PropertyView())
        view->LeaveActivePage();
    delete m_wndSplitter;
    // From here PropertyView and TreeView answer null instead of reaching into the deleted
    // splitter.
    m_wndSplitter = nullptr;
    // OnDestroy below still writes to the document, so closing it must leave the object itself
    // alive.
    if (m_pDocument && !m_pDocument->IsClosed())
        m_pDocument->OnCloseDocument();
    OnDestroy();
    hide();
    // The close event was ignored, so the event loop is ended explicitly.
    QCoreApplication::quit();
}

// Reached from OnClose or from the destructor, whichever comes first, and takes effect once.
// Coming from the destructor it still uses the document, which therefore has to outlive the frame.
void CMainFrame::OnDestroy() {
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    KillTimer(kTrayTimer);
    KillTimer(kLinkTimer);
    // Without a document UpdateTrayIcon never adds an icon, so there is none to remove.
    if (m_pDocument) {
        m_pDocument->m_bShowTrayIcon = 0;
        // The icon goes even when the drivers never became ready.
        NOTIFYICONDATAA record = TrayRecord();
        Shell_NotifyIconA(NIM_DELETE, &record);
        m_bTrayIconAdded = 0;
    }
}
