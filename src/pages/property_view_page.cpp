/*
 * Builds a page as a child dialog, notes the size it is created with, and leaves keys to the view.
 */
#include "pages/property_view_page.h"

CPropertyViewPage::CPropertyViewPage(const framework::DialogTemplate& dialogTemplate)
    : CDialog(dialogTemplate) {
    // A child page: no caption, no system menu, no border of its own.
    setWindowFlags(Qt::Widget);
}

bool CPropertyViewPage::Create(QWidget* parent) {
    if (!CDialog::Create(parent))
        return false;
    // Taken before the view lays the page out; later the widget's size is whatever the view gave
    // it, and NeededSize would grow with the pane.
    m_nNaturalWidth = width();
    m_nNaturalHeight = height();
    return true;
}

BOOL CPropertyViewPage::PreTranslateMessage(const MSG& msg) {
    if (msg.message == WM_KEYDOWN && (GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
        switch (msg.wParam) {
        case VK_TAB:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_F4:
        case VK_F6:
            return FALSE;
        default:
            break;
        }
    }
    return FALSE;
}
