#include "framework/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <cstdlib>

namespace framework {
namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
constexpr const char* kControlIdProperty = "dlgCtrlId";

QWidget* MakeControl(const DialogItem& item, QWidget* parent) {
    const QString text = QString::fromLocal8Bit(item.text.c_str());
    switch (item.kind) {
    case ControlKind::Label:
    case ControlKind::StaticText:
        return new QLabel(text, parent);
    case ControlKind::Edit: {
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
        list->setSortingEnabled(item.style & LBS_SORT_STYLE);
        if (item.style & LBS_NOSEL_STYLE)
            list->setSelectionMode(QAbstractItemView::NoSelection);
        return list;
    }
    case ControlKind::ComboBox:
        return new QComboBox(parent);
    case ControlKind::ListView:
        return new QTreeWidget(parent);
    case ControlKind::Spin:
        return new QSpinBox(parent);
    }
    return new QWidget(parent);
}

} // namespace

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
    parent->resize(DluToPixelsX(dialogTemplate.cx), DluToPixelsY(dialogTemplate.cy));
    for (const auto& item : dialogTemplate.items) {
        QWidget* control = MakeControl(item, parent);
        control->setGeometry(DluToPixels(item.x, item.y, item.cx, item.cy));
        control->setProperty(kControlIdProperty, item.id);
        control->setEnabled(!(item.style & WS_DISABLED_STYLE));
        control->setVisible(!item.hidden);
    }
}

QWidget* GetDlgItem(QWidget* dialog, int id) {
    if (!dialog || id == IDC_STATIC)
        return nullptr;
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        const QVariant value = child->property(kControlIdProperty);
        if (value.isValid() && value.toInt() == id)
            return child;
    }
    return nullptr;
}

} // namespace framework
