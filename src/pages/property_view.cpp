/*
 * Hosts pages in a tab control inside a scroll view and keeps one of them active. Each tab item
 * carries its page's pointer as item data, so tab order is page order and an index leads back to a
 * page. Code and keys switch through SetActivePage; the tab control's own changes come in as
 * OnSelChanging and then OnSelChange. On either path the old page is asked to leave before the new
 * one is asked to enter, and m_nActivePage moves last. An application-wide event filter offers
 * keys to the page and then to the view.
 */
#include "pages/property_view.h"

#include "framework/key_message.h"
#include "framework/runtime_class.h"
#include "framework/translation.h"
#include "pages/property_view_page.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QTabBar>

#include <algorithm>

namespace {

constexpr int kInitialScrollSize = 1000;

} // namespace

CPropertyView::CPropertyView(QWidget* parent) : CScrollView(parent) {
    // A provisional extent; LayoutPage and OnSize replace it with one worked out from the page and
    // the client area.
    SetScrollSizes(QSize(kInitialScrollSize, kInitialScrollSize));
    QRect client(QPoint(0, 0), ClientSize());
    // QRect's right and bottom are inclusive: an empty client gives -1 here, so the strip is cut
    // only from a client that has room.
    if (client.right() > 0 && client.bottom() > 0)
        client.setTop(kTopStrip);
    m_wndTab = new framework::CTabCtrl(viewport(), kTabControlId);
    m_wndTab->setGeometry(client);
    m_wndTab->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    m_wndTab->onSelChanging = [this] { return OnSelChanging(); };
    m_wndTab->onSelChange = [this] { OnSelChange(); };
    m_wndTab->show();
    setAccessibleName("Adapter page");
    // Tab goes from the tree to the tab strip, then into the page: the view is no stop itself.
    setFocusPolicy(Qt::NoFocus);
    for (QTabBar* bar : m_wndTab->findChildren<QTabBar*>())
        bar->setAccessibleName("Adapter pages");
    // Installed on the application, the filter is offered events of other windows too, which is
    // why eventFilter first checks that the target lies inside this view.
    qApp->installEventFilter(this);
}

CPropertyView::~CPropertyView() {
    // QObject would drop the filter by itself, but only after this class's part is gone; removing
    // it here keeps events from a half-destroyed view.
    qApp->removeEventFilter(this);
    // The pages belong to the concrete view, which deletes them; only their windows go here.
    for (int i = 0; i < m_wndTab->GetItemCount(); ++i)
        if (CPropertyViewPage* page = GetPage(i))
            page->setParent(nullptr);
}

// Creates the page's window inside the tab control and appends a tab for it. A null page, or one
// that already has a window, is refused. The first page becomes the active one; later ones start
// hidden.
BOOL CPropertyView::AddPage(CPropertyViewPage* page, const QString& title) {
    if (!page || page->HasWindow())
        return FALSE;
    // Set before Create, so that page code run during creation can already reach the view and its
    // document.
    page->m_pPropertyView = this;
    if (!page->Create(m_wndTab)) {
        page->m_pPropertyView = nullptr;
        return FALSE;
    }
    if (m_wndTab->InsertItem(m_wndTab->GetItemCount(), framework::Tr(title),
                             reinterpret_cast<quintptr>(page)) < 0) {
        page->DestroyWindow();
        return FALSE;
    }
    // Before the first layout this is left to OnSize itself; after it, the geometry has to be
    // worked out again here for the added tab.
    if (m_bLaidOut)
        OnSize(ClientSize().width(), ClientSize().height());
    if (m_nActivePage == -1) {
        m_wndTab->SetCurSel(0);
        m_nActivePage = 0;
        page->OnSetActive();
        ShowPage(page, true);
    } else {
        ShowPage(page, false);
    }
    return TRUE;
}

BOOL CPropertyView::RemovePage(CPropertyViewPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0)
        return FALSE;
    if (index == m_nActivePage) {
        // On removal this is a notice and not a question: the answer is not looked at.
        page->OnKillActive();
        page->DestroyWindow();
        m_wndTab->DeleteItem(index);
        // Without this, removing page 0 would leave the index at 0, and SetActivePage(0) would
        // take the next page for the active one and return without showing it.
        m_nActivePage = -1;
        if (m_wndTab->GetItemCount() > 0)
            SetActivePage(0);
    } else {
        page->DestroyWindow();
        m_wndTab->DeleteItem(index);
    }
    return TRUE;
}

// A refusal by either page returns FALSE with the shown page, the tab selection and m_nActivePage
// as they were. Asking for the page already active succeeds without calling either page.
BOOL CPropertyView::SetActivePage(int index) {
    if (!m_wndTab || index < 0 || index >= m_wndTab->GetItemCount())
        return FALSE;
    if (index == m_nActivePage)
        return TRUE;
    CPropertyViewPage* oldPage = GetPage(m_nActivePage);
    CPropertyViewPage* newPage = GetPage(index);
    if (oldPage && !oldPage->OnKillActive())
        return FALSE;
    if (newPage && !newPage->OnSetActive())
        return FALSE;
    ShowPage(oldPage, false);
    ShowPage(newPage, true);
    m_wndTab->SetCurSel(index);
    m_nActivePage = index;
    return TRUE;
}

BOOL CPropertyView::SetActivePage(CPropertyViewPage* page) {
    const int index = GetPageIndex(page);
    return index < 0 ? FALSE : SetActivePage(index);
}

int CPropertyView::GetActiveIndex() const {
    return m_wndTab ? m_nActivePage : -1;
}

CPropertyViewPage* CPropertyView::GetPage(int index) const {
    quintptr data = 0;
    if (!m_wndTab || !m_wndTab->GetItemData(index, data))
        return nullptr;
    return reinterpret_cast<CPropertyViewPage*>(data);
}

int CPropertyView::GetPageIndex(CPropertyViewPage* page) const {
    if (!m_wndTab || !page)
        return -1;
    for (int i = 0; i < m_wndTab->GetItemCount(); ++i)
        if (GetPage(i) == page)
            return i;
    return -1;
}

void CPropertyView::ShowPage(CPropertyViewPage* page, bool show) {
    if (!page || !page->HasWindow())
        return;
    // A hidden page is disabled as well, so its controls cannot take the focus or react to
    // shortcuts.
    if (!show) {
        page->hide();
        page->setEnabled(false);
        return;
    }
    // Shown and enabled before the focus is set, since Qt gives no focus to a disabled widget. The
    // layout comes last and fits the tab control to this page.
    page->show();
    page->setEnabled(true);
    page->setFocus();
    LayoutPage(page);
}

// A page of 300 by 200 needs a display area of 304 by 204; AdjustRect grows that by the tab frame,
// and the strip adds 4 to the height alone.
QSize CPropertyView::NeededSize(const CPropertyViewPage& page) {
    QRect display(0, 0, page.m_nNaturalWidth + kPageMargin, page.m_nNaturalHeight + kPageMargin);
    framework::CTabCtrl::AdjustRect(true, display);
    return QSize(display.width(), display.height() + kTopStrip);
}

// The way back from NeededSize: the frame comes off, then 2 pixels on each side, which uses up the
// margin of 4, so a width of 304 gives the page its 300 again.
QRect CPropertyView::PageRect(const QRect& tabRect) {
    QRect page = tabRect;
    framework::CTabCtrl::AdjustRect(false, page);
    // In the view's coordinates, handed unchanged to the page inside the tab control.
    return page.adjusted(kPageInset, kPageInset, -kPageInset, -kPageInset);
}

void CPropertyView::LayoutPage(CPropertyViewPage* page) {
    const QSize needed = NeededSize(*page);
    QSize client = ClientSize();
    // Back to the origin first: the rectangles below carry no scroll offset, unlike those in
    // OnSize.
    ScrollToPosition(QPoint(0, 0));
    SetScrollSizes(QSize(std::max(needed.width(), client.width()),
                         std::max(needed.height(), client.height())));
    // Read again, because new scroll sizes can show or hide a scroll bar and so change the client
    // area.
    client = ClientSize();
    // The corners are inclusive, hence the -1: a needed width of 304 ends at x = 303.
    const QRect tabRect(QPoint(0, kTopStrip),
                        QPoint(std::max(needed.width(), client.width()) - 1,
                               std::max(needed.height(), client.height()) - 1));
    m_wndTab->setGeometry(tabRect);
    page->setGeometry(PageRect(tabRect));
    m_wndTab->update();
}

// Without an active page the tab control fills the client below the strip. With one, the extent is
// the larger of the page's need and the pane, so a small pane scrolls and a large one stretches
// the page.
void CPropertyView::OnSize(int cx, int cy) {
    if (!m_wndTab)
        return;
    CPropertyViewPage* page = GetPage(GetActiveIndex());
    if (!page) {
        SetScrollSizes(QSize(cx, cy));
        CScrollView::OnSize(cx, cy);
        m_wndTab->setGeometry(0, kTopStrip, cx, cy - kTopStrip);
    } else {
        const QSize needed = NeededSize(*page);
        SetScrollSizes(QSize(std::max(needed.width(), cx), std::max(needed.height(), cy)));
        CScrollView::OnSize(cx, cy);
        const QSize client = ClientSize();
        const QRect tabRect(QPoint(0, kTopStrip),
                            QPoint(std::max(needed.width(), client.width()) - 1,
                                   std::max(needed.height(), client.height()) - 1));
        // The tab control sits in the viewport and has to be moved by the scroll position; the
        // page sits inside the tab control and moves along with it, so its rectangle stays
        // untranslated.
        m_wndTab->setGeometry(tabRect.translated(-GetDeviceScrollPosition()));
        page->setGeometry(PageRect(tabRect));
    }
    // Set once, at the first sizing that finds a tab; from then on AddPage lays out again by
    // itself.
    if (!m_bLaidOut && m_wndTab->GetItemCount() > 0) {
        m_bLaidOut = true;
        if (page)
            page->raise();
    }
}

bool CPropertyView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // Only the strip above the tab control; the rest is covered by the tab control and page.
        QPainter painter(viewport());
        painter.fillRect(QRect(0, 0, viewport()->width(), kTopStrip),
                         palette().color(QPalette::Button));
        return true;
    }
    return CScrollView::viewportEvent(event);
}

void CPropertyView::focusInEvent(QFocusEvent* event) {
    CScrollView::focusInEvent(event);
    if (CPropertyViewPage* page = GetPage(m_nActivePage))
        page->setFocus();
}

void CPropertyView::OnInitialUpdate() {
    for (int i = 0; i < m_wndTab->GetItemCount(); ++i)
        if (CPropertyViewPage* page = GetPage(i))
            page->OnInitialUpdate();
}

// True means the page being left refuses. The selection has not moved yet, so GetCurSel still
// names that page.
bool CPropertyView::OnSelChanging() {
    const int current = m_wndTab->GetCurSel();
    if (current == -1)
        return false;
    CPropertyViewPage* page = GetPage(current);
    return page && !page->OnKillActive();
}

// The old page has already agreed in OnSelChanging, so only the new one is asked. The tab
// selection has moved by now while m_nActivePage still names the old page, which is what lets a
// refusal put the selection back.
void CPropertyView::OnSelChange() {
    const int selected = m_wndTab->GetCurSel();
    if (selected == -1)
        return;
    CPropertyViewPage* oldPage = GetPage(m_nActivePage);
    CPropertyViewPage* newPage = GetPage(selected);
    if (newPage && newPage->OnSetActive()) {
        ShowPage(oldPage, false);
        ShowPage(newPage, true);
        m_nActivePage = selected;
    } else {
        m_wndTab->SetCurSel(m_nActivePage);
    }
}

BOOL CPropertyView::PreTranslateMessage(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || !(GetAsyncKeyState(VK_CONTROL) & 0x8000) || !m_wndTab)
        return FALSE;
    const int count = m_wndTab->GetItemCount();
    if (count == 0)
        return FALSE;
    const bool shift = GetAsyncKeyState(VK_SHIFT) & 0x8000;
    const int active = m_nActivePage;
    // Both directions wrap: with three pages, forward from 2 goes to 0 and back from 0 goes to 2.
    // The key counts as used even when a page refuses the switch.
    if (msg.wParam == VK_NEXT || (msg.wParam == VK_TAB && !shift)) {
        SetActivePage(active == count - 1 ? 0 : active + 1);
        return TRUE;
    }
    if (msg.wParam == VK_PRIOR || (msg.wParam == VK_TAB && shift)) {
        SetActivePage(active == 0 ? count - 1 : active - 1);
        return TRUE;
    }
    return FALSE;
}

// Pre-translation: a key down anywhere inside the view goes to the page under it, then to the
// view, before the control with the focus sees it.
bool CPropertyView::eventFilter(QObject* watched, QEvent* event) {
    // Qt offers a key first as ShortcutOverride and then as KeyPress; pages are switched on the
    // second alone, so one press moves one page.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const MSG msg = KeyMessage(*key);
    if (msg.message != WM_KEYDOWN)
        return false;
    // Built before the GetAsyncKeyState calls and alive until the filter returns, so that those in
    // both PreTranslateMessage methods also run inside the scope.
    framework::KeyStateScope state(*key);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claims the key so that no shortcut takes it first.
        if (GetAsyncKeyState(VK_CONTROL) & 0x8000)
            event->accept();
        return false;
    }
    // Climbs from the widget that got the key to the view, so the page around the focused control
    // is asked first. Returning false lets the key go on to the control.
    for (QWidget* up = widget; up && up != this; up = up->parentWidget())
        if (auto* page = dynamic_cast<CPropertyViewPage*>(up);
            page && page->PreTranslateMessage(msg))
            return true;
    return PreTranslateMessage(msg);
}

namespace {

// The constant exists for the effect of its initialiser, which registers the class name with a
// function that builds the view during static initialisation.
const bool kRegistered = [] {
    framework::RegisterRuntimeClass(
        {"CPropertyView", [](QWidget* parent) { return new CPropertyView(parent); }});
    return true;
}();

} // namespace
