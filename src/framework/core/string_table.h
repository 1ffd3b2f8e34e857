// The string table: texts by resource id, registered by the program at start.
#pragma once

#include "platform/win_types.h"

#include <map>
#include <string>

namespace framework {

constexpr UINT AFX_IDS_APP_TITLE = 57344;

void AddStrings(const std::map<UINT, std::string>& strings);
// The text of a string id; empty when the table has none.
std::string LoadString(UINT id);

} // namespace framework
