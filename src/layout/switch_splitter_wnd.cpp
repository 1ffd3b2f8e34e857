/*
 * Splits a window into one row of panes and lets each pane switch between several views.
 * CreateStatic makes a PaneWindow slot for each column; AddView creates a view as a child of a
 * slot, hides the one shown before and records the new one under a fresh id. The property
 * dlgCtrlId marks the shown view: GetPane and the slot's layout look for the child that carries
 * the pane's id. m_views maps ids to windows and m_paneViews maps a pane to the id it shows, so
 * the two maps and the property must change together.
 */
#include "layout/switch_splitter_wnd.h"

#include "framework/core/document.h"
#include "framework/core/view.h"

#include <QResizeEvent>

namespace {

constexpr const char* kControlIdProperty = "dlgCtrlId";

void SetDlgCtrlID(QWidget* window, int id) {
    window->setProperty(kControlIdProperty, id);
}

// A pane: lays out the child that carries the pane's id over the whole pane.
class PaneWindow : public QWidget {
public:
    PaneWindow(QWidget* parent, int paneId) : QWidget(parent), m_paneId(paneId) {}
    // Hidden views carry id 0 and are passed over, so they keep their old size until ShowView
    // marks them and lays out the pane again.
    void LayOut() {
        for (QObject* child : children())
            if (auto* view = qobject_cast<QWidget*>(child);
                view && CSwitchSplitterWnd::GetDlgCtrlID(view) == m_paneId)
                view->setGeometry(rect());
    }

protected:
    void resizeEvent(QResizeEvent*) override { LayOut(); }

private:
    int m_paneId;
};

} // namespace

CSwitchSplitterWnd::CSwitchSplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {}

CSwitchSplitterWnd::~CSwitchSplitterWnd() = default;

bool CSwitchSplitterWnd::CreateStatic(int rows, int cols) {
    // Panes are made once: a second call finds m_slots filled and fails.
    if (rows != 1 || cols < 1 || !m_slots.empty())
        return false;
    for (int col = 0; col < cols; ++col) {
        // The ids count up from AFX_IDW_PANE_FIRST, so column 1 of row 0 gets 0xE901.
        auto* slot = new PaneWindow(this, IdFromRowCol(0, col));
        addWidget(slot);
        m_slots.push_back(slot);
    }
    return true;
}

int CSwitchSplitterWnd::GetDlgCtrlID(const QWidget* window) {
    const QVariant id = window ? window->property(kControlIdProperty) : QVariant();
    // A window without the property counts as id 0, which matches no pane.
    return id.isValid() ? id.toInt() : 0;
}

QWidget* CSwitchSplitterWnd::PaneSlot(int row, int col) const {
    if (row != 0 || col < 0 || col >= static_cast<int>(m_slots.size()))
        return nullptr;
    return m_slots[static_cast<size_t>(col)];
}

QWidget* CSwitchSplitterWnd::GetPane(int row, int col) const {
    QWidget* slot = PaneSlot(row, col);
    if (!slot)
        return nullptr;
    for (QObject* child : slot->children())
        if (auto* view = qobject_cast<QWidget*>(child);
            view && GetDlgCtrlID(view) == IdFromRowCol(row, col))
            return view;
    return nullptr;
}

bool CSwitchSplitterWnd::CreateView(int row, int col, const framework::CRuntimeClass* viewClass,
                                    QSize size, framework::CCreateContext* context) {
    QWidget* slot = PaneSlot(row, col);
    // A bad position or a missing class gives a null view, and nothing has been changed by then.
    QWidget* view = slot && viewClass ? viewClass->CreateObject(slot) : nullptr;
    if (!view)
        return false;
    SetDlgCtrlID(view, IdFromRowCol(row, col));
    view->resize(size);
    if (auto* docView = dynamic_cast<framework::CView*>(view);
        docView && context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(docView);
    return true;
}

int CSwitchSplitterWnd::AddView(int row, int col, const framework::CRuntimeClass* viewClass,
                                framework::CCreateContext* context) {
    // The old view has to lose the pane id before the new one gets it, or GetPane below could find
    // the old view and file it under the new id.
    const int previous = HideCurrentView(row, col);
    if (!CreateView(row, col, viewClass, QSize(10, 10), context)) {
        // On failure the earlier view comes back, and the id is not used up.
        if (previous != -1)
            ShowView(row, col, previous);
        return -1;
    }
    const int id = m_nNextViewId;
    m_views[id] = GetPane(row, col);
    ShowView(row, col, id);
    repaint();
    ++m_nNextViewId;
    return id;
}

QWidget* CSwitchSplitterWnd::GetView(int id) const {
    auto it = m_views.find(id);
    return it == m_views.end() ? nullptr : it->second;
}

QWidget* CSwitchSplitterWnd::GetCurrentView(int row, int col, int* pId) const {
    auto it = m_paneViews.find(PaneKey(row, col));
    if (it == m_paneViews.end())
        return nullptr;
    if (pId)
        *pId = it->second;
    return GetView(it->second);
}

// Does not hide the view shown before; the caller does that first with HideCurrentView.
void CSwitchSplitterWnd::ShowView(int row, int col, int id) {
    m_paneViews[PaneKey(row, col)] = id;
    if (QWidget* view = GetView(id)) {
        SetDlgCtrlID(view, IdFromRowCol(row, col));
        view->show();
        // The cast holds because CreateStatic fills m_slots with PaneWindow objects alone.
        if (auto* slot = static_cast<PaneWindow*>(PaneSlot(row, col)))
            slot->LayOut();
    }
}

// Returns the id to pass to ShowView later, or -1 if the pane shows nothing. The pane's entry in
// m_paneViews stays.
int CSwitchSplitterWnd::HideCurrentView(int row, int col) {
    int id = -1;
    QWidget* view = GetCurrentView(row, col, &id);
    if (!view)
        return -1;
    SetDlgCtrlID(view, 0);
    view->hide();
    return id;
}
