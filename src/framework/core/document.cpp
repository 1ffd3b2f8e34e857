/*
 * Keeps the views attached to a document, each at most once, and passes change notices on to them.
 */
#include "framework/core/document.h"

#include "framework/core/view.h"

#include <algorithm>

namespace framework {

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, QObject* object) {
    // Walks a copy, so that adding or removing views during OnUpdate does not invalidate the
    // iteration.
    for (CView* view : std::vector<CView*>(m_views))
        if (view != sender)
            view->OnUpdate(sender, hint, object);
}

void CDocument::AddView(CView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
    view->SetDocument(this);
}

void CDocument::RemoveView(CView* view) {
    std::erase(m_views, view);
}

void CDocument::OnCloseDocument() {
    m_closed = true;
}

} // namespace framework
