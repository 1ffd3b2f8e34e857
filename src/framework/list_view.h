// The report list view: columns with titles and widths, items with texts per column.
#pragma once

#include <QRect>

#include <string>

class QTreeWidget;
class QWidget;

namespace framework {

// A report list without a sort header, with that control id, placed at rect in parent.
QTreeWidget* CreateReportList(QWidget* parent, int id, const QRect& rect);
// Makes a list view of a template a report list without a sort header.
void MakeReportList(QTreeWidget* list);
void ListViewInsertColumn(QTreeWidget* list, int column, const std::string& title, int width);
// Appends an item with the text in column 0; returns its index.
int ListViewInsertItem(QTreeWidget* list, const std::string& text);
void ListViewSetItemText(QTreeWidget* list, int item, int column, const std::string& text);
std::string ListViewGetItemText(QTreeWidget* list, int item, int column);
int ListViewGetItemCount(QTreeWidget* list);

} // namespace framework
