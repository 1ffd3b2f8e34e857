// The program's top-level window, titled so that a second start finds it; it shows itself on
// a second start's request and closes the document when it closes.
#pragma once

#include "platform/window_messages.h"

#include <QMainWindow>

#include <memory>

class CProbix4420Doc;

class CMainFrame : public QMainWindow {
public:
    explicit CMainFrame(CProbix4420Doc* document);
    ~CMainFrame() override;

    // A message posted to the window by another program (or by itself).
    void OnTrayNotify(WPARAM wParam, LPARAM lParam);
    // False when another program of this machine folder owns the title already.
    bool IsFindable() const { return m_endpoint != nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CProbix4420Doc* m_pDocument;
    std::unique_ptr<platform::WindowEndpoint> m_endpoint;
};
