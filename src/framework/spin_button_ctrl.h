// The up-down control: two arrow buttons beside a buddy edit whose integer text they step,
// within a 32-bit range; Up and Down keys in the buddy step it too.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace framework {

class CSpinButtonCtrl : public QWidget {
public:
    explicit CSpinButtonCtrl(QWidget* parent);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* GetBuddy() const { return m_buddy; }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    // One step up (+1) or down (-1) from the buddy's number, kept within the range.
    void Step(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_lower = 0;
    int m_upper = 100;
};

} // namespace framework
