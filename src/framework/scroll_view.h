// The framework's scroll view: a total size in pixels, scroll bars when the client area is
// smaller, and children that move with the scroll position.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QSize>

namespace framework {

class CScrollView : public QAbstractScrollArea {
public:
    explicit CScrollView(QWidget* parent = nullptr);

    void SetScrollSizes(QSize total);
    QSize GetTotalSize() const { return m_total; }
    void ScrollToPosition(QPoint position);
    QPoint GetDeviceScrollPosition() const;
    // The client area: the viewport, without the scroll bars.
    QSize ClientSize() const;

protected:
    // The client size changed; the default brings the scroll bars in line.
    virtual void OnSize(int cx, int cy);
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void UpdateBars();

private:
    QSize m_total{0, 0};
    bool m_inSize = false;
    bool m_sizeAgain = false;
};

} // namespace framework
