#include "framework/scroll_view.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace framework {

CScrollView::CScrollView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
}

void CScrollView::UpdateBars() {
    // The bars are decided here, at once, rather than later by the scroll area: a bar that
    // appears narrows the client area, which may call for the other bar.
    const QSize full = contentsRect().size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool needH = m_total.width() > full.width();
    bool needV = m_total.height() > full.height();
    needV = needV || (needH && m_total.height() > full.height() - bar);
    needH = needH || (needV && m_total.width() > full.width() - bar);
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    {
        const QSize client = viewport()->size();
        horizontalScrollBar()->setRange(0, std::max(0, m_total.width() - client.width()));
        horizontalScrollBar()->setPageStep(std::max(1, client.width()));
        horizontalScrollBar()->setSingleStep(std::max(1, m_total.width() / 100));
        verticalScrollBar()->setRange(0, std::max(0, m_total.height() - client.height()));
        verticalScrollBar()->setPageStep(std::max(1, client.height()));
        verticalScrollBar()->setSingleStep(std::max(1, m_total.height() / 100));
    }
}

void CScrollView::SetScrollSizes(QSize total) {
    m_total = total;
    UpdateBars();
}

void CScrollView::ScrollToPosition(QPoint position) {
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

QPoint CScrollView::GetDeviceScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QSize CScrollView::ClientSize() const {
    return viewport()->size();
}

void CScrollView::OnSize(int, int) {
    UpdateBars();
}

bool CScrollView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // Scroll bars that come or go while the size is handled change the client area once
        // more: that size is handled after this one, not inside it.
        if (m_inSize) {
            m_sizeAgain = true;
        } else {
            m_inSize = true;
            for (int round = 0; round < 3; ++round) {
                m_sizeAgain = false;
                const QSize client = viewport()->size();
                OnSize(client.width(), client.height());
                if (!m_sizeAgain)
                    break;
            }
            m_inSize = false;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CScrollView::scrollContentsBy(int dx, int dy) {
    for (QObject* child : viewport()->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->move(widget->pos() + QPoint(dx, dy));
}

} // namespace framework
