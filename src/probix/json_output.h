// JSON as the commands print and keep it. Text read from drivers, interfaces and the registry
// need not be UTF-8 (a DriverDesc with a 0xFF byte); it is repaired with U+FFFD rather than
// failing the whole output.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace probix {

inline std::string JsonText(const nlohmann::json& value, int indent = 2) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace probix
