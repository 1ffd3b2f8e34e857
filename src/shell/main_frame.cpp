#include "shell/main_frame.h"

#include "framework/gui_thread.h"
#include "shell/app_messages.h"
#include "shell/probix4420_doc.h"

#include <QCloseEvent>
#include <QPointer>

namespace {

constexpr int kInitialWidth = 575;
constexpr int kInitialHeight = 420;

} // namespace

CMainFrame::CMainFrame(CProbix4420Doc* document) : m_pDocument(document) {
    setWindowTitle(kMainWindowTitle);
    resize(kInitialWidth, kInitialHeight);
    QPointer<CMainFrame> self(this);
    m_endpoint = platform::WindowEndpoint::Create(
        kMainWindowTitle, [self](UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != WM_TRAYNOTIFY)
                return;
            framework::PostToGuiThread([self, wParam, lParam] {
                if (self)
                    self->OnTrayNotify(wParam, lParam);
            });
        });
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnTrayNotify(WPARAM, LPARAM lParam) {
    if (lParam == TRAY_REQUEST_SHOW) {
        showNormal();
        raise();
        activateWindow();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_pDocument && !m_pDocument->IsClosed())
        m_pDocument->OnCloseDocument();
    event->accept();
}
