/*
 * Steps the number in a buddy edit from two arrow buttons and from the edit's Up and Down keys,
 * all through Step. The number lives only in the edit's text and is parsed afresh at each step.
 */
#include "framework/spin_button_ctrl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace framework {

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        // Holding a button down repeats clicked, and so the step; without focus of its own the
        // button leaves the cursor in the edit.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtonCtrl::SetBuddy(QLineEdit* buddy) {
    // The old buddy's keys must stop stepping once another edit takes its place.
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

void CSpinButtonCtrl::Step(int direction) {
    if (!m_buddy || !isEnabled())
        return;
    bool ok = false;
    // Parsed as 64 bits, so that one step beyond the largest int is still a valid number to clamp.
    const long long current = m_buddy->text().trimmed().toLongLong(&ok);
    const long long low = std::min(m_lower, m_upper), high = std::max(m_lower, m_upper);
    // Text that is no number starts at the near end: with 0 to 100, "abc" steps up to 0 and down
    // to 100. A number outside is pulled in: "250" up gives 251, then 100. The bounds may come in
    // either order.
    const long long next = ok ? current + direction : (direction > 0 ? low : high);
    m_buddy->setText(QString::number(std::clamp(next, low, high)));
}

bool CSpinButtonCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // The key is used up here even if Step changed nothing.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 25 splits into 12 and 13.
    m_down->setGeometry(0, half, width(), height() - half);
}

} // namespace framework
