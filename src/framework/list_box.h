// List box operations: a sorted list box keeps its strings in the locale's case-blind order,
// as the platform's sorted list box does; each item may carry a number.
#pragma once

#include "platform/win_types.h"

#include <string>

class QListWidget;

namespace framework {

// Adds the text (at its sorted place when the list box sorts); returns its index.
int ListBoxAddString(QListWidget* list, const std::string& text);
void ListBoxResetContent(QListWidget* list);
void ListBoxSetItemData(QListWidget* list, int index, LPARAM data);
LPARAM ListBoxGetItemData(QListWidget* list, int index);
// The selected index, -1 when none.
int ListBoxGetCurSel(QListWidget* list);
void ListBoxSetCurSel(QListWidget* list, int index);
std::string ListBoxGetText(QListWidget* list, int index);

} // namespace framework
