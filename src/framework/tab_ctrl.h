// The tab control: a strip of tabs whose items carry text and item data, and a display area
// below it. Its rectangle adjustment is defined once here: the display area is the window
// rectangle less the tab strip at the top (kTabStripHeight) and a border of kTabBorder on the
// other three sides.
#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

class QTabBar;

namespace framework {

class CTabCtrl : public QWidget {
public:
    static constexpr int kTabStripHeight = 24;
    static constexpr int kTabBorder = 2;

    explicit CTabCtrl(QWidget* parent, int controlId);

    int GetItemCount() const;
    // Inserts an item; returns its index or -1.
    int InsertItem(int index, const QString& text, quintptr data);
    bool DeleteItem(int index);
    bool GetItemData(int index, quintptr& data) const;
    int GetCurSel() const;
    // Selects an item without notifying (as the platform's set-selection does).
    int SetCurSel(int index);
    // larger: from a display area to the window rectangle; else the other way.
    static void AdjustRect(bool larger, QRect& rect);

    // Before the user's click changes the selection: true vetoes the change.
    std::function<bool()> onSelChanging;
    // After the user's click changed the selection.
    std::function<void()> onSelChange;

    QTabBar* TabBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTabBar* m_bar;
    bool m_notifying = true;
};

} // namespace framework
