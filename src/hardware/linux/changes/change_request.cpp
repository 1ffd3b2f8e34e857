/*
 * Turns an argument list into a ChangeRequest, or into nothing with a reason in why.
 * ParseChangeRequest checks the count, then the interface name, then each setting in order, and
 * stops at the first failure, so a caller never gets a partly filled request. The checks look at
 * form alone and ask nothing of the device.
 */
#include "hardware/linux/changes/change_request.h"

#include "platform/registry/text_encoding.h"

#include <net/if.h>

#include <algorithm>

namespace hardware::linuxhost {
namespace {

// More would be no request a window or probix makes.
constexpr size_t kMaxSettings = 64;
constexpr size_t kMaxNameLength = 64;
// As long as a driver key's text value can be.
constexpr size_t kMaxValueLength = 127;

bool IsPropertyName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameLength &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) {
               // The unsigned char parameter matters: isalnum is undefined for negative values,
               // which bytes above 0x7F could otherwise give.
               return std::isalnum(c) || c == '-' || c == '_' || c == '.';
           });
}

bool IsValue(const std::string& value) {
    return value.size() <= kMaxValueLength && platform::IsValidUtf8(value) &&
           std::none_of(value.begin(), value.end(),
                        [](unsigned char c) { return c < ' ' || c == 0x7F; });
}

} // namespace

bool IsInterfaceName(const std::string& name) {
    // IFNAMSIZ counts the terminating null, so with its 16 the longest name is 15 characters.
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == ".." || name[0] == '-')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return c > ' ' && c < 0x7F && c != '/' && c != ':'; });
}

std::optional<ChangeRequest> ParseChangeRequest(const std::vector<std::string>& arguments,
                                                std::string& why) {
    if (arguments.size() < 2 || arguments.size() > kMaxSettings + 1) {
        why = "usage: probix4420-change INTERFACE NAME[=VALUE]... (at most 64)";
        return std::nullopt;
    }
    ChangeRequest request;
    request.interface = arguments[0];
    if (!IsInterfaceName(request.interface)) {
        why = "not an interface name";
        return std::nullopt;
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& setting = arguments[i];
        const size_t equals = setting.find('=');
        // Split at the first '=': "a=b=c" gives name "a" and value "b=c". Without one, equals is
        // npos and substr takes the whole setting.
        const std::string name = setting.substr(0, equals);
        if (!IsPropertyName(name)) {
            why = "not a property setting NAME=VALUE";
            return std::nullopt;
        }
        // "NAME=" gives an empty string, "NAME" alone leaves this unset.
        std::optional<std::string> value;
        if (equals != std::string::npos)
            value = setting.substr(equals + 1);
        if (value && !IsValue(*value)) {
            why = name + ": not a value a property takes";
            return std::nullopt;
        }
        // emplace keeps the first entry and reports false for a repeat, even one with the same
        // value.
        if (!request.values.emplace(name, value).second) {
            why = name + " is named twice";
            return std::nullopt;
        }
    }
    return request;
}

} // namespace hardware::linuxhost
