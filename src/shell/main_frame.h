// The program's one top-level window: the adapter tree beside the adapter property view, a
// status bar, and the tray icon whose menu shows the window, ends the program or switches the
// start-up launch, and tells the current adapter's link. While the icon is shown, closing only
// hides the window.
#pragma once

#include "core/link_summary.h"
#include "framework/timer_host.h"
#include "framework/tray_icon.h"
#include "layout/switch_splitter_wnd.h"

#include "platform/messages/window_messages.h"

#include <QMainWindow>

#include <memory>
#include <string>

class CProbix4420Doc;
class CRDiagView;
class CLNicView;
class QAction;
class QMenu;

// Commands of the menus.
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_TRAY_LAUNCH = 32771;
constexpr UINT ID_TRAY_EXIT = 32773;
constexpr UINT ID_TRAY_STARTUP_LAUNCH = 32774;
constexpr UINT kTrayIconId = 9000;
constexpr UINT_PTR kTrayTimer = 20;
constexpr UINT kTrayTimerMs = 100;
// The icon follows the current adapter's link: as often as the General page refreshes while the
// window shows, once a second while it is hidden in the tray.
constexpr UINT_PTR kLinkTimer = 21;
constexpr UINT kLinkShownMs = 200;
constexpr UINT kLinkHiddenMs = 1000;
constexpr UINT ID_TRAY_NOTIFY_LINK = 32775;

class CMainFrame : public QMainWindow, public framework::CTimerHost {
public:
    explicit CMainFrame(CProbix4420Doc* document);
    ~CMainFrame() override;

    // Every message of the window, from its tray icon or posted by another program.
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The tray icon's notification, or a request another program posted in its name.
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    // False when another program of this machine folder owns the title already.
    bool IsFindable() const { return m_endpoint != nullptr; }
    // Why the window could not be made findable; empty when another start holds the title.
    const std::string& EndpointError() const { return m_endpointError; }
    // Runs every view's initial update, the tree's first.
    void InitialUpdateFrame();

    void OnTimer(UINT_PTR id) override;
    void UpdateTrayIcon();
    // Reads the current adapter's link; a change shows in the icon and its tooltip, and a link
    // that went down or came up on the same adapter is told through the desktop's notices.
    void UpdateTrayLink();
    const core::LinkSummary& ShownLink() const { return m_link; }
    void OnNotifyLinkChanges();
    // Runs the tray tick while it has work: while the window shows or no icon is there yet.
    void SettleTrayTimer();
    void OnLaunch();
    void OnExit();
    void OnStartupLaunch();
    void OnAppAbout();
    // The tray menu with its command states brought up to date, as it opens.
    QMenu* TrayMenu();
    void UpdateTrayMenu();
    // Closing by the user or by a request: hides while the icon is shown, else ends.
    void OnClose();
    // The end the system asks for (SIGTERM, SIGHUP): as Exit, once a test run has stopped at
    // its next stop point and restarted the device.
    void RequestEnd();

    CRDiagView* PropertyView() const;
    CLNicView* TreeView() const;

    CSwitchSplitterWnd* m_wndSplitter = nullptr;
    int m_nTreeViewId = -1;
    int m_nPropertyViewId = -1;
    BOOL m_bTrayIconAdded = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A StatusNotifier host shows the tray menu without asking first: Launch follows the window.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool OnCreateClient();
    void CreateMenus();
    NOTIFYICONDATAA TrayRecord();
    void OnDestroy();
    void ShowWindowNormal();

    CProbix4420Doc* m_pDocument;
    std::unique_ptr<platform::WindowEndpoint> m_endpoint;
    std::string m_endpointError;
    std::unique_ptr<QMenu> m_trayMenu;
    QAction* m_launchAction = nullptr;
    QAction* m_startupAction = nullptr;
    QAction* m_notifyAction = nullptr;
    core::LinkSummary m_link;
    bool m_bLinkKnown = false;
    bool m_bNoTraySaid = false;
    bool m_bDestroyed = false;
};
