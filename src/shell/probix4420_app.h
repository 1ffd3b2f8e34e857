// The application object: one instance per machine folder and user, a supported system, the
// document and the main window.
#pragma once

#include "platform/win_types.h"

#include <memory>
#include <string>

class CProbix4420Doc;
class CMainFrame;

class CProbix4420App {
public:
    CProbix4420App(int argc, char** argv);
    ~CProbix4420App();
    CProbix4420App(const CProbix4420App&) = delete;
    CProbix4420App& operator=(const CProbix4420App&) = delete;

    // FALSE ends the program at once.
    BOOL InitInstance();
    // After InitInstance returned FALSE: 1 when the start was refused (the box said why), 0 when
    // the program that runs already was shown instead.
    int RefusedStartExitCode() const { return m_refused ? 1 : 0; }

    CProbix4420Doc* Document() const { return m_pDocument.get(); }
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }

private:
    int m_argc;
    char** m_argv;
    std::unique_ptr<CProbix4420Doc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    bool m_refused = false;
    BOOL Refuse(const std::string& why);
};
