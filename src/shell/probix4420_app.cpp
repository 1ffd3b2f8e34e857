#include "shell/probix4420_app.h"

#include "core/probix4420_doc.h"
#include "framework/core/app_quit.h"
#include "framework/core/message_box.h"
#include "protocol/main_window.h"
#include "shell/app_command_line_info.h"
#include "shell/main_frame.h"

#include "platform/messages/window_messages.h"
#include "platform/version.h"

#include <QCoreApplication>

namespace {

constexpr DWORD kMinimumMajorVersion = 5;

} // namespace

BOOL CProbix4420App::Refuse(const std::string& why) {
    AfxMessageBox(why);
    m_refused = true;
    return FALSE;
}

CProbix4420App::CProbix4420App(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

CProbix4420App::~CProbix4420App() {
    m_pMainFrame.reset();
    m_pDocument.reset();
}

BOOL CProbix4420App::InitInstance() {
    if (HWND running = FindWindowA(nullptr, kMainWindowTitle)) {
        PostMessageA(running, WM_TRAYNOTIFY, 0, TRAY_REQUEST_SHOW);
        return FALSE;
    }
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return Refuse("Cannot determine your OS version.");
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT ||
        version.dwMajorVersion < kMinimumMajorVersion)
        return Refuse("Only support Windows 2000, XP, and later.");
    // Asked before the drivers load: a start refused for it leaves them as they were.
    if (const std::string problem = platform::WindowEndpointProblem(); !problem.empty())
        return Refuse("Probix4420 cannot start: " + problem);
    QCoreApplication::setOrganizationName("Vantrel");
    QCoreApplication::setApplicationName("Probix4420");

    CAppCommandLineInfo commandLine;
    framework::ParseCommandLine(m_argc, m_argv, commandLine);
    m_pDocument = std::make_unique<CProbix4420Doc>();
    // The document said why it cannot run (its drivers did not load) and asked to end.
    if (framework::QuitRequested()) {
        m_refused = true;
        m_pDocument.reset();
        return FALSE;
    }
    m_pMainFrame = std::make_unique<CMainFrame>(m_pDocument.get());
    if (!m_pMainFrame->IsFindable()) {
        // Without its endpoint a second start could not find this one, so the program stops.
        if (!m_pMainFrame->EndpointError().empty()) {
            m_refused = true;
            AfxMessageBox("Probix4420 cannot start: " + m_pMainFrame->EndpointError());
        }
        // Else another start won the race for the title since the search above.
        else if (HWND running = FindWindowA(nullptr, kMainWindowTitle))
            PostMessageA(running, WM_TRAYNOTIFY, 0, TRAY_REQUEST_SHOW);
        // The drivers this start loaded go with it (none when another program owns them).
        m_pMainFrame.reset();
        m_pDocument->OnCloseDocument();
        m_pDocument.reset();
        return FALSE;
    }
    m_pMainFrame->InitialUpdateFrame();
    if (commandLine.m_bStartHidden && m_pDocument->m_bShowTrayIcon == 1)
        m_pMainFrame->hide();
    else
        m_pMainFrame->show();
    return TRUE;
}
