// How probix shows an advanced property and reads a value for it.
#pragma once

#include "core/advanced_param.h"

#include <nlohmann/json.hpp>

#include <string>

namespace probix {

const char* KindName(int type);
// The stored value's text, or nothing when it could not be read.
std::optional<std::string> StoredValue(CAdvancedParam& param, HDEVINFO set,
                                       SP_DEVINFO_DATA* element);
nlohmann::json ParamJson(CAdvancedParam& param, HDEVINFO set, SP_DEVINFO_DATA* element);
// What the record accepts: "choices 0 (Disable), 6 (Enable)", "range 64..512" or "any text".
std::string Accepted(const CAdvancedParam& param);
// Gives the record the value written on the command line (a stored value or a choice's text);
// false, with nothing changed, when the record refuses it.
bool Apply(CAdvancedParam& param, const std::string& value);

} // namespace probix
