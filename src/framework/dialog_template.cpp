#include "framework/dialog_template.h"

#include "framework/translation.h"

#include "framework/resources.h"
#include "framework/spin_button_ctrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace framework {
namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
constexpr const char* kControlIdProperty = "dlgCtrlId";
constexpr int kIconSide = 32;
constexpr const char* kTemplateFontFamily = "MS Sans Serif";
// 8 points at 96 dots per inch.
constexpr int kTemplateFontPixels = 11;
constexpr int kButtonTextMargins = 8;
constexpr int kGap = 2;
constexpr int kGroupInset = 4;
constexpr int kNarrowerStretches[] = {QFont::SemiCondensed, QFont::Condensed,
                                      QFont::ExtraCondensed};
// Group boxes as the platform draws them: the frame's top line runs through the title.
constexpr const char* kGroupBoxStyle =
    "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }";

// What each kind of control does with a template's texts, in the order of ControlKind: whether
// it shows its own text (fitted to its size), and whether a caption before it names it, as the
// platform's accessibility names a control after the static text before it in the template.
struct KindTraits {
    bool hasText;
    bool takesCaption;
};
constexpr KindTraits kKindTraits[] = {
    {true, false},  // Label
    {true, true},   // StaticText: a value beside its caption
    {false, true},  // Edit
    {true, false},  // CheckBox
    {true, false},  // Button
    {true, false},  // DefaultButton
    {false, false}, // GroupBox
    {false, true},  // ListBox
    {false, true},  // ComboBox
    {false, true},  // ListView
    {false, false}, // Spin
    {true, false},  // RadioButton
    {false, false}, // Picture
};
static_assert(std::size(kKindTraits) == static_cast<size_t>(ControlKind::Picture) + 1);

const KindTraits& Traits(ControlKind kind) {
    return kKindTraits[static_cast<size_t>(kind)];
}

// The width a control's text needs: a push button's hint has a style's minimum width that its
// text does not need.
int NeededWidth(QWidget* control) {
    if (auto* push = qobject_cast<QPushButton*>(control))
        return push->fontMetrics().horizontalAdvance(push->text()) + kButtonTextMargins;
    return control->sizeHint().width();
}

// How far right a control may grow: up to the next control beside it, inside the group box
// around it, within the dialog.
int RightLimit(QWidget* control, const std::vector<QWidget*>& controls, int dialogWidth) {
    const QRect self = control->geometry();
    int limit = dialogWidth - kGap;
    for (QWidget* other : controls) {
        const QRect place = other->geometry();
        if (other == control || place.bottom() < self.top() || place.top() > self.bottom())
            continue;
        if (place.left() > self.left())
            limit = std::min(limit, place.left() - kGap);
        else if (qobject_cast<QGroupBox*>(other) && place.right() > self.left())
            limit = std::min(limit, place.right() - kGroupInset);
    }
    return limit;
}

// The nearest control to the right of control in its row, if any.
QWidget* RightNeighbour(QWidget* control, const std::vector<QWidget*>& controls) {
    const QRect self = control->geometry();
    QWidget* nearest = nullptr;
    for (QWidget* other : controls) {
        const QRect place = other->geometry();
        if (other == control || qobject_cast<QGroupBox*>(other) || place.left() <= self.left() ||
            place.bottom() < self.top() || place.top() > self.bottom())
            continue;
        if (!nearest || place.left() < nearest->x())
            nearest = other;
    }
    return nearest;
}

// A caption too wide for its place moves the column of values beside it right, every control
// that starts where its neighbour starts, each keeping its right edge: the caption keeps the
// dialog's font and the values stay aligned. False when a control of the column has no room.
bool WidenColumnGap(QWidget* caption, int shortfall, const std::vector<QWidget*>& controls) {
    QWidget* neighbour = RightNeighbour(caption, controls);
    if (!neighbour || qobject_cast<QPushButton*>(neighbour))
        return false;
    std::vector<QWidget*> column;
    for (QWidget* other : controls)
        if (other->x() == neighbour->x() && !qobject_cast<QGroupBox*>(other))
            column.push_back(other);
    // Values change as the program runs: a column keeps at least half its width.
    const bool roomy = std::all_of(column.begin(), column.end(), [&](QWidget* other) {
        return other->width() - shortfall >= other->width() / 2;
    });
    if (!roomy)
        return false;
    for (QWidget* other : column)
        other->setGeometry(other->x() + shortfall, other->y(), other->width() - shortfall,
                           other->height());
    caption->resize(caption->width() + shortfall, caption->height());
    return true;
}

// A text wider than its control takes the free room to its right, then a caption moves the
// values beside it; where that is not enough (a push button keeps its size) it is set in a
// narrower cut of the font.
void FitText(QWidget* control, const std::vector<QWidget*>& controls, int dialogWidth) {
    if (NeededWidth(control) <= control->width())
        return;
    if (!qobject_cast<QPushButton*>(control)) {
        const int room = RightLimit(control, controls, dialogWidth) - control->x();
        control->resize(std::max(control->width(), std::min(NeededWidth(control), room)),
                        control->height());
    }
    // The gap left between a caption and its value, as the template's other rows have it.
    constexpr int kCaptionGap = 4;
    if (qobject_cast<QLabel*>(control) && NeededWidth(control) > control->width() &&
        WidenColumnGap(control, NeededWidth(control) - control->width() + kCaptionGap, controls))
        return;
    for (int stretch : kNarrowerStretches) {
        if (NeededWidth(control) <= control->width())
            return;
        QFont font = control->font();
        font.setStretch(stretch);
        control->setFont(font);
    }
}

// A list box shows whole rows, as the platform's list boxes do unless told otherwise: its
// height shrinks to the last row that fits.
void ShowWholeRows(QListWidget* list) {
    list->addItem(QStringLiteral("X"));
    const int row = list->sizeHintForRow(0);
    delete list->takeItem(0);
    const int frame = 2 * list->frameWidth();
    if (row <= 0 || list->height() <= frame + row)
        return;
    list->resize(list->width(), frame + (list->height() - frame) / row * row);
}

// A text beside a check box or radio button in its row is centred as the button's text is, so
// that both sit on one line.
void AlignWithButtonsInRow(QLabel* text, const std::vector<QWidget*>& controls) {
    const QRect self = text->geometry();
    for (QWidget* other : controls) {
        const bool button = qobject_cast<QCheckBox*>(other) || qobject_cast<QRadioButton*>(other);
        if (!button || other->y() != self.y() || other->height() <= self.height())
            continue;
        text->setGeometry(self.x(), other->y(), self.width(), other->height());
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
}

// Ties each caption to the control after it in the template, which it names.
void TieCaptions(const std::vector<DialogItem>& items, const std::vector<QWidget*>& controls) {
    for (size_t i = 0; i + 1 < controls.size(); ++i) {
        if (items[i].kind != ControlKind::Label || !Traits(items[i + 1].kind).takesCaption)
            continue;
        auto* caption = static_cast<QLabel*>(controls[i]);
        caption->setBuddy(controls[i + 1]);
        // Lists and boxes are not named by a buddy on every platform; a value text keeps its
        // own text as its name.
        if (items[i + 1].kind != ControlKind::StaticText) {
            QString name = caption->text().remove(QLatin1Char('&'));
            if (name.endsWith(QLatin1Char(':')))
                name.chop(1);
            controls[i + 1]->setAccessibleName(name);
        }
    }
}

QWidget* MakeControl(const DialogItem& item, QWidget* parent) {
    // A line break is "\r\n" in the templates; a screen reader would read the "\r".
    const QString text = Tr(QString::fromLocal8Bit(item.text.c_str()).remove(QLatin1Char('\r')));
    switch (item.kind) {
    case ControlKind::Label:
    case ControlKind::StaticText:
        return new QLabel(text, parent);
    case ControlKind::Edit: {
        if (item.style & ES_MULTILINE_STYLE) {
            auto* box = new QPlainTextEdit(text, parent);
            box->setReadOnly(item.style & ES_READONLY_STYLE);
            return box;
        }
        auto* edit = new QLineEdit(text, parent);
        edit->setReadOnly(item.style & ES_READONLY_STYLE);
        return edit;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, parent);
    case ControlKind::Button:
        return new QPushButton(text, parent);
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(text, parent);
        button->setDefault(true);
        return button;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, parent);
    case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setProperty(kSortedListProperty, (item.style & LBS_SORT_STYLE) != 0);
        if (item.style & LBS_NOSEL_STYLE)
            list->setSelectionMode(QAbstractItemView::NoSelection);
        return list;
    }
    case ControlKind::ComboBox:
        return new QComboBox(parent);
    case ControlKind::ListView:
        return new QTreeWidget(parent);
    case ControlKind::Spin:
        return new CSpinButtonCtrl(parent);
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(text, parent);
        // The page checks and unchecks its radio buttons itself.
        radio->setAutoExclusive(false);
        return radio;
    }
    case ControlKind::Picture: {
        auto* picture = new QLabel(parent);
        const bool icon = (item.style & 0x0F) == SS_ICON_STYLE;
        picture->setPixmap(
            LoadBitmapResource(item.resource, icon ? QSize(kIconSide, kIconSide) : QSize()));
        return picture;
    }
    }
    return new QWidget(parent);
}

} // namespace

QFont DialogFont() {
    static const bool substituted = [] {
        QFont::insertSubstitutions(kTemplateFontFamily, {"Liberation Sans", "Arimo", "Nimbus Sans",
                                                         "Arial", "Helvetica", "DejaVu Sans"});
        return true;
    }();
    (void)substituted;
    QFont font(kTemplateFontFamily);
    font.setPixelSize(kTemplateFontPixels);
    return font;
}

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude =
        (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int DluToPixelsX(int dlu) {
    return MulDiv(dlu, kBaseUnitX, 4);
}
int DluToPixelsY(int dlu) {
    return MulDiv(dlu, kBaseUnitY, 8);
}

QRect DluToPixels(int x, int y, int cx, int cy) {
    return QRect(DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(cx), DluToPixelsY(cy));
}

void BuildDialog(const DialogTemplate& dialogTemplate, QWidget* parent) {
    parent->setFont(DialogFont());
    parent->resize(DluToPixelsX(dialogTemplate.cx), DluToPixelsY(dialogTemplate.cy));
    std::vector<QWidget*> controls;
    std::vector<QWidget*> texts;
    for (const auto& item : dialogTemplate.items) {
        QWidget* control = MakeControl(item, parent);
        controls.push_back(control);
        if (Traits(item.kind).hasText && !item.text.empty())
            texts.push_back(control);
        QRect place = DluToPixels(item.x, item.y, item.cx, item.cy);
        if (auto* picture = qobject_cast<QLabel*>(control);
            picture && item.kind == ControlKind::Picture)
            place.setSize(picture->pixmap().size());
        control->setGeometry(place);
        if (item.kind == ControlKind::GroupBox)
            control->setStyleSheet(kGroupBoxStyle);
        SetDlgCtrlID(control, item.id);
        control->setEnabled(!(item.style & WS_DISABLED_STYLE));
        control->setVisible(!item.hidden);
    }
    TieCaptions(dialogTemplate.items, controls);
    for (QWidget* control : texts)
        FitText(control, controls, parent->width());
    for (QWidget* control : controls) {
        if (auto* list = qobject_cast<QListWidget*>(control))
            ShowWholeRows(list);
        else if (auto* text = qobject_cast<QLabel*>(control); text && text->pixmap().isNull())
            AlignWithButtonsInRow(text, controls);
    }
}

namespace {

// Controls are found by an object name made from their id: a name compares faster than a
// dynamic property is looked up, and the General page finds five controls five times a second.
QString ControlName(int id) {
    return QStringLiteral("dlgCtrl%1").arg(id);
}

} // namespace

void SetDlgCtrlID(QWidget* control, int id) {
    control->setProperty(kControlIdProperty, id);
    control->setObjectName(ControlName(id));
}

QWidget* GetDlgItem(QWidget* dialog, int id) {
    if (!dialog || id == IDC_STATIC)
        return nullptr;
    return dialog->findChild<QWidget*>(ControlName(id));
}

} // namespace framework
