// The splitter of the main window: one row, two columns, and a registry of views by id. A pane
// may hold several views of which one is shown; the shown view carries the pane's id, hidden
// views id 0.
#pragma once

#include "framework/runtime_class.h"

#include "platform/win_types.h"

#include <QSplitter>

#include <map>
#include <vector>

class CSwitchSplitterWnd : public QSplitter {
public:
    static constexpr int AFX_IDW_PANE_FIRST = 0xE900;

    explicit CSwitchSplitterWnd(QWidget* parent = nullptr);
    ~CSwitchSplitterWnd() override;

    // Makes the panes: one row (rows must be 1) of cols columns.
    bool CreateStatic(int rows, int cols);

    int AddView(int row, int col, const framework::CRuntimeClass* viewClass,
                framework::CCreateContext* context);
    QWidget* GetView(int id) const;
    QWidget* GetCurrentView(int row, int col, int* pId) const;
    void ShowView(int row, int col, int id);
    int HideCurrentView(int row, int col);

    int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + 16 * row + col; }
    // The window in the pane: the child of the pane that carries the pane id, or null.
    QWidget* GetPane(int row, int col) const;
    static int GetDlgCtrlID(const QWidget* window);

    std::map<DWORD, int> m_paneViews;
    std::map<int, QWidget*> m_views;
    int m_nNextViewId = 1;

private:
    static DWORD PaneKey(int row, int col) {
        return (static_cast<DWORD>(col & 0xFFFF) << 16) | static_cast<DWORD>(row & 0xFFFF);
    }
    QWidget* PaneSlot(int row, int col) const;
    // The framework's view creation: a view of the class in the pane, holding the pane id.
    bool CreateView(int row, int col, const framework::CRuntimeClass* viewClass, QSize size,
                    framework::CCreateContext* context);

    std::vector<QWidget*> m_slots;
};
