// The framework's document: the data of the program, shown by its views.
#pragma once

#include "platform/win_types.h"

class QObject;

#include <vector>

namespace framework {

class CView;

class CDocument {
public:
    virtual ~CDocument() = default;

    // Tells every view but sender that the document changed.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, QObject* object = nullptr);
    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return m_views; }

    // Closes the document; a derived document releases what it holds first.
    virtual void OnCloseDocument();
    bool IsClosed() const { return m_closed; }

private:
    std::vector<CView*> m_views;
    bool m_closed = false;
};

} // namespace framework
