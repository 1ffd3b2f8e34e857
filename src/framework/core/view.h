// The framework's view hooks: a view shows its document and hears of its changes.
#pragma once

#include "platform/win_types.h"

class QObject;

namespace framework {

class CDocument;

class CView {
public:
    virtual ~CView() = default;
    CDocument* GetDocument() const { return m_document; }
    void SetDocument(CDocument* document) { m_document = document; }

    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    virtual void OnUpdate(CView* sender, LPARAM hint, QObject* object) {
        (void)sender;
        (void)hint;
        (void)object;
    }

private:
    CDocument* m_document = nullptr;
};

} // namespace framework
