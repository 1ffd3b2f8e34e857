/*
 * Makes a QTreeWidget behave as a flat report list: columns with fixed titles and widths, and rows
 * addressed by index. MakeReportList comes first, then the columns, then the rows and their cell
 * texts.
 */
#include "framework/list_view.h"

#include "framework/dialog_template.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace framework {

void MakeReportList(QTreeWidget* list) {
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    // Rows stay in insertion order, so an index from ListViewInsertItem holds as more are
    // appended.
    list->setSortingEnabled(false);
    // A new QTreeWidget has one column already; starting from none makes the first inserted column
    // number 0.
    list->setColumnCount(0);
    list->header()->setSectionsClickable(false);
    list->header()->setStretchLastSection(false);
}

QTreeWidget* CreateReportList(QWidget* parent, int id, const QRect& rect) {
    auto* list = new QTreeWidget(parent);
    MakeReportList(list);
    SetDlgCtrlID(list, id);
    list->setGeometry(rect);
    // A child added to a parent already on screen stays hidden until shown.
    list->show();
    return list;
}

void ListViewInsertColumn(QTreeWidget* list, int column, const std::string& title, int width) {
    const int count = list->columnCount();
    // A position past the end appends: column 5 of a list with 2 becomes 2.
    if (column > count)
        column = count;
    QStringList titles;
    for (int c = 0; c < count; ++c)
        titles << list->headerItem()->text(c);
    // Only titles move over: B inserted at 1 into A, C gives A, B, C, while cell texts keep their
    // column numbers.
    titles.insert(column, QString::fromLocal8Bit(title.c_str()));
    list->setColumnCount(count + 1);
    list->setHeaderLabels(titles);
    list->setColumnWidth(column, width);
}

int ListViewInsertItem(QTreeWidget* list, const std::string& text) {
    // The constructor appends the row to the list, which then owns it.
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, QString::fromLocal8Bit(text.c_str()));
    return list->indexOfTopLevelItem(item);
}

void ListViewSetItemText(QTreeWidget* list, int item, int column, const std::string& text) {
    if (QTreeWidgetItem* row = list->topLevelItem(item))
        row->setText(column, QString::fromLocal8Bit(text.c_str()));
}

std::string ListViewGetItemText(QTreeWidget* list, int item, int column) {
    const QTreeWidgetItem* row = list->topLevelItem(item);
    return row ? row->text(column).toLocal8Bit().toStdString() : std::string();
}

int ListViewGetItemCount(QTreeWidget* list) {
    return list->topLevelItemCount();
}

} // namespace framework
