// The tabbed view of the right pane: a tab control whose items carry the pages, the active page
// shown at its natural size, scrolling when the pane is smaller, and the veto rules of
// switching pages.
#pragma once

#include "framework/core/view.h"
#include "framework/scroll_view.h"
#include "framework/tab_ctrl.h"

#include "platform/win_types.h"

#include <QObject>

class CPropertyViewPage;
struct MSG;

class CPropertyView : public framework::CScrollView, public framework::CView {
public:
    static constexpr int kTabControlId = 29029;
    static constexpr int kTopStrip = 4;
    static constexpr int kPageMargin = 4;
    static constexpr int kPageInset = 2;

    explicit CPropertyView(QWidget* parent = nullptr);
    ~CPropertyView() override;

    BOOL AddPage(CPropertyViewPage* page, const QString& title);
    BOOL RemovePage(CPropertyViewPage* page);
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyViewPage* page);
    int GetActiveIndex() const;
    CPropertyViewPage* GetPage(int index) const;
    int GetPageIndex(CPropertyViewPage* page) const;

    void OnInitialUpdate() override;
    // The view's key pre-translation: Ctrl+Tab and the like switch pages.
    virtual BOOL PreTranslateMessage(const MSG& msg);

    framework::CTabCtrl* TabControl() const { return m_wndTab; }

    int m_nActivePage = -1;
    bool m_bLaidOut = false;

protected:
    void OnSize(int cx, int cy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ShowPage(CPropertyViewPage* page, bool show);
    void LayoutPage(CPropertyViewPage* page);
    // The tab control's rectangle for a page: its natural size plus the tab frame.
    static QSize NeededSize(const CPropertyViewPage& page);
    static QRect PageRect(const QRect& tabRect);
    bool OnSelChanging();
    void OnSelChange();

    framework::CTabCtrl* m_wndTab = nullptr;
};
