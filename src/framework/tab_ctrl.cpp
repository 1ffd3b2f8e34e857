/*
 * Builds a tab control from a tab bar, a painted frame and two callbacks. VetoTabBar asks
 * onSelChanging before it lets QTabBar handle a press or an arrow key; when the selection then
 * changes, currentChanged leads to onSelChange. Calls that change the tabs from code clear
 * m_notifying meanwhile, so that onSelChange stays for the user's own changes.
 */
#include "framework/tab_ctrl.h"

#include "framework/dialog_template.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QVariant>

namespace framework {
namespace {

// A tab bar that asks before a click or an arrow key changes the selection. It is a Tab stop
// of its own: the arrow keys change pages there, as a screen reader's user expects.
class VetoTabBar : public QTabBar {
public:
    explicit VetoTabBar(CTabCtrl* owner) : QTabBar(owner), m_owner(owner) {
        setFocusPolicy(Qt::TabFocus);
        // The frame is drawn by CTabCtrl::paintEvent, so the bar's own base line is left out.
        setDrawBase(false);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const int target = tabAt(event->position().toPoint());
        // The owner is asked last, and only when a left press would really change the tab; tabAt
        // gives -1 beside the tabs. On a veto QTabBar never sees the press.
        if (event->button() == Qt::LeftButton && target >= 0 && target != currentIndex() &&
            m_owner->onSelChanging && m_owner->onSelChanging()) {
            event->accept();
            return;
        }
        QTabBar::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
        const int target = currentIndex() + step;
        // At either end there is nothing to ask: with three tabs and index 2, Right aims at 3 and
        // goes straight to QTabBar.
        if (step != 0 && target >= 0 && target < count() && m_owner->onSelChanging &&
            m_owner->onSelChanging()) {
            event->accept();
            return;
        }
        QTabBar::keyPressEvent(event);
    }
    // QTabBar would change the tab on a wheel turn without asking the owner; ignored, the event
    // goes on to the parent.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

private:
    CTabCtrl* m_owner;
};

} // namespace

CTabCtrl::CTabCtrl(QWidget* parent, int controlId) : QWidget(parent), m_bar(new VetoTabBar(this)) {
    SetDlgCtrlID(this, controlId);
    setFocusPolicy(Qt::NoFocus);
    connect(m_bar, &QTabBar::currentChanged, this, [this](int) {
        // The signal arrives while the call that changed the bar is still running, so the flag
        // tells code from user.
        if (m_notifying && onSelChange)
            onSelChange();
    });
}

int CTabCtrl::GetItemCount() const {
    return m_bar->count();
}

int CTabCtrl::InsertItem(int index, const QString& text, quintptr data) {
    // The first tab put into an empty bar becomes current at once, which would otherwise notify.
    m_notifying = false;
    const int at = m_bar->insertTab(index, text);
    // An index out of range appends the tab, so the data goes to the index that insertTab
    // returned.
    m_bar->setTabData(at, QVariant::fromValue(data));
    m_notifying = true;
    return at;
}

bool CTabCtrl::DeleteItem(int index) {
    if (index < 0 || index >= m_bar->count())
        return false;
    // Removing the current tab makes the bar select another, which is no choice of the user's.
    m_notifying = false;
    m_bar->removeTab(index);
    m_notifying = true;
    return true;
}

bool CTabCtrl::GetItemData(int index, quintptr& data) const {
    if (index < 0 || index >= m_bar->count())
        return false;
    data = m_bar->tabData(index).value<quintptr>();
    return true;
}

int CTabCtrl::GetCurSel() const {
    return m_bar->currentIndex();
}

int CTabCtrl::SetCurSel(int index) {
    const int previous = m_bar->currentIndex();
    if (index < 0 || index >= m_bar->count())
        return -1;
    m_notifying = false;
    m_bar->setCurrentIndex(index);
    m_notifying = true;
    return previous;
}

// A window rectangle of 200 by 150 at (0, 0) gives a display area of 196 by 124 at (2, 24); larger
// takes the same amounts back.
void CTabCtrl::AdjustRect(bool larger, QRect& rect) {
    if (larger)
        rect.adjust(-kTabBorder, -kTabStripHeight, kTabBorder, kTabBorder);
    else
        rect.adjust(kTabBorder, kTabStripHeight, -kTabBorder, -kTabBorder);
}

void CTabCtrl::resizeEvent(QResizeEvent*) {
    m_bar->setGeometry(0, 0, width(), kTabStripHeight);
}

void CTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts kTabBorder above the strip's lower edge, so the tabs overlap it: at a
    // height of 150 it runs from y 22 for 128 pixels.
    frame.rect =
        QRect(0, kTabStripHeight - kTabBorder, width(), height() - kTabStripHeight + kTabBorder);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

} // namespace framework
