/*
 * Turns an advanced property into text or JSON and applies a typed value to it. The work branches
 * on the property's type: choice, integer, or text for everything else. Reading refreshes the
 * record from the driver key first; Apply changes only the record, and writing it out is left to
 * the caller.
 */
#include "probix/param_text.h"

#include "protocol/driver_key.h"

#include <cerrno>
#include <cstdlib>

namespace probix {

const char* KindName(int type) {
    switch (type) {
    case PARAM_TYPE_ENUM:
        return protocol::driver_key::kTypeEnum;
    case PARAM_TYPE_INT:
        return protocol::driver_key::kTypeInt;
    default:
        return protocol::driver_key::kTypeEdit;
    }
}

// Overwrites what param holds with what is stored, so do not call it between Apply and the write.
// An absent property and an unreadable one both give nullopt; m_bNotPresent tells them apart.
std::optional<std::string> StoredValue(CAdvancedParam& param, HDEVINFO set,
                                       SP_DEVINFO_DATA* element) {
    if (!param.ReadCurrentValue(set, element) || param.m_bNotPresent)
        return std::nullopt;
    switch (param.m_nType) {
    case PARAM_TYPE_ENUM:
        // Relies on a successful read leaving m_nCurSel at a valid choice, as the index is not
        // checked here.
        return param.m_aValues[static_cast<size_t>(param.m_nCurSel)];
    case PARAM_TYPE_INT:
        return std::to_string(param.m_nValue);
    default:
        return param.m_strValue;
    }
}

nlohmann::json ParamJson(CAdvancedParam& param, HDEVINFO set, SP_DEVINFO_DATA* element) {
    // Must come before the JSON is built: "present" reads m_bNotPresent, which this read
    // refreshes.
    const auto value = StoredValue(param, set, element);
    nlohmann::json json = {{"name", param.m_strName},
                           {"desc", param.m_strDesc},
                           {"kind", KindName(param.m_nType)},
                           {"optional", param.m_bOptional != 0},
                           {"present", param.m_bNotPresent == 0},
                           {"value", value ? nlohmann::json(*value) : nlohmann::json(nullptr)}};
    if (param.m_nType == PARAM_TYPE_ENUM) {
        json["choices"] = nlohmann::json::array();
        for (size_t i = 0; i < param.m_aValues.size(); ++i)
            json["choices"].push_back({{"value", param.m_aValues[i]}, {"text", param.m_aTexts[i]}});
    } else if (param.m_nType == PARAM_TYPE_INT) {
        json["min"] = param.m_nMin;
        json["max"] = param.m_nMax;
    }
    return json;
}

std::string Accepted(const CAdvancedParam& param) {
    if (param.m_nType == PARAM_TYPE_ENUM) {
        std::string text = "choices";
        for (size_t i = 0; i < param.m_aValues.size(); ++i)
            text +=
                std::string(i ? ", " : " ") + param.m_aValues[i] + " (" + param.m_aTexts[i] + ")";
        return text;
    }
    if (param.m_nType == PARAM_TYPE_INT)
        return "range " + std::to_string(param.m_nMin) + ".." + std::to_string(param.m_nMax);
    const std::string text =
        "any text of at most " + std::to_string(CAdvancedParam::kMaxTextLength) + " characters";
    return param.m_bOptional ? text + ", or nothing to remove it" : text;
}

namespace {

// A value given for an optional property makes it present again.
bool MarkPresent(CAdvancedParam& param) {
    // A required property is left alone and counts as success.
    return !param.m_bOptional || param.SetNotPresent(FALSE);
}

} // namespace

bool Apply(CAdvancedParam& param, const std::string& value) {
    if (param.m_nType == PARAM_TYPE_ENUM) {
        // The first exact, case-sensitive match wins. With choices 0 (Disable) and 6 (Enable),
        // both "6" and "Enable" select index 1. MarkPresent follows the setter, so a refused value
        // leaves an absent property absent.
        for (size_t i = 0; i < param.m_aValues.size(); ++i)
            if (param.m_aValues[i] == value || param.m_aTexts[i] == value)
                return param.SetCurSel(static_cast<int>(i)) && MarkPresent(param);
        return false;
    }
    if (param.m_nType == PARAM_TYPE_INT) {
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an old error would refuse a good
        // number.
        errno = 0;
        const long number = std::strtol(value.c_str(), &end, 10);
        // "12x" stops at x and is refused by *end; an empty string needs its own test, as *end is
        // then the terminator. 3000000000 can fit a 64-bit long but not an int, hence the INT
        // limits.
        if (value.empty() || *end || errno || number < INT_MIN || number > INT_MAX)
            return false;
        return param.SetValue(static_cast<int>(number)) && MarkPresent(param);
    }
    // Only text properties are removed by an empty value; an empty integer was refused above.
    if (value.empty() && param.m_bOptional)
        return param.SetNotPresent(TRUE);
    if (value.size() > CAdvancedParam::kMaxTextLength)
        return false; // stored, it would read back as unreadable
    return param.SetText(value) && MarkPresent(param);
}

} // namespace probix
