/*
 * Gives a QListWidget the index-based operations of a platform list box. The sort property set on
 * the widget decides where a string goes, and each item's number travels with it under a user
 * role, so it stays right when later insertions shift the indexes.
 */
#include "framework/list_box.h"

#include "framework/core/list_order.h"
#include "framework/dialog_template.h"

#include <QListWidget>

namespace framework {
namespace {

constexpr int kDataRole = Qt::UserRole;

} // namespace

int ListBoxAddString(QListWidget* list, const std::string& text) {
    int index = list->count();
    if (list->property(kSortedListProperty).toBool()) {
        index = 0;
        // The scan relies on the items being in order already. It passes equal strings, so a
        // duplicate lands after the earlier ones.
        while (index < list->count() &&
               CompareListText(list->item(index)->text().toStdString(), text) <= 0)
            ++index;
    }
    list->insertItem(index, QString::fromStdString(text));
    return index;
}

void ListBoxResetContent(QListWidget* list) {
    list->clear();
}

void ListBoxSetItemData(QListWidget* list, int index, LPARAM data) {
    if (QListWidgetItem* item = list->item(index))
        item->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
}

LPARAM ListBoxGetItemData(QListWidget* list, int index) {
    const QListWidgetItem* item = list->item(index);
    // -1 means no such item; an item never given a number yields 0.
    return item ? static_cast<LPARAM>(item->data(kDataRole).toLongLong()) : -1;
}

// Qt can have a current item that is not selected, so both are checked.
int ListBoxGetCurSel(QListWidget* list) {
    return list->currentItem() && list->currentItem()->isSelected() ? list->currentRow() : -1;
}

void ListBoxSetCurSel(QListWidget* list, int index) {
    // Keeps a selection made by code from reaching the list's signal handlers as if the user had
    // made it.
    const QSignalBlocker quiet(list);
    list->setCurrentRow(index);
}

std::string ListBoxGetText(QListWidget* list, int index) {
    const QListWidgetItem* item = list->item(index);
    return item ? item->text().toLocal8Bit().toStdString() : std::string();
}

} // namespace framework
