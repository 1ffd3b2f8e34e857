// The order of a sorted list box: the locale's collation, blind to case. The pages and probix
// show sort with it alike, and it needs no GUI library so that probix stays light.
#pragma once

#include <string>
#include <vector>

namespace framework {

// Texts are UTF-8; a byte that is not becomes the character of its value.
int CompareListText(const std::string& a, const std::string& b);
void SortLikeListBox(std::vector<std::string>& texts);

} // namespace framework
