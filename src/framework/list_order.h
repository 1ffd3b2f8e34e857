// The order of a sorted list box: the locale's order, blind to case. The pages and probix show
// sort with it alike.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace framework {

int CompareListText(const QString& a, const QString& b);
void SortLikeListBox(std::vector<std::string>& texts);

} // namespace framework
