// One advanced property of an adapter's driver, with validated setters, read from and written
// to the device's driver key; and the loader of the ordered list of properties.
#pragma once

#include "platform/registry/registry.h"
#include "platform/registry/registry_types.h"
#include "platform/setup/device_installation.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

constexpr int PARAM_TYPE_ENUM = 0;
constexpr int PARAM_TYPE_INT = 1;
constexpr int PARAM_TYPE_EDIT = 2;

class CAdvancedParam;

class CAdvancedParam {
public:
    CAdvancedParam(const std::string& name, const std::string& desc, int type, BOOL optional);
    virtual ~CAdvancedParam() = default;

    // The longest text a value can hold and still be read back (its buffer keeps one byte for
    // the terminating zero).
    static constexpr size_t kMaxTextLength = 127;

    // A record for an open Ndi\params subkey (the caller closes it), of a known kind.
    static std::unique_ptr<CAdvancedParam> LoadFromRegistry(HKEY key, const std::string& name,
                                                            int type);

    std::string GetDesc() const { return m_strDesc; }
    std::string GetText() const { return m_strValue; }

    BOOL AddChoice(const std::string& value, const std::string& text);
    BOOL SetCurSel(int index);
    BOOL SetRange(int min, int max);
    BOOL SetValue(int value);
    BOOL SetText(const std::string& text);
    BOOL SetNotPresent(BOOL notPresent);

    BOOL ReadCurrentValue(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData);
    BOOL WriteValue(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData);
    // What WriteValue stores or deletes, as one value of a change; false when there is nothing.
    bool ValueChange(platform::NewRegValue& change) const;
    // Whether WriteValue has something to store or delete: a record without a value is
    // passed over, which is no failure.
    BOOL HasValueToWrite() const;

    std::string m_strName;
    std::string m_strDesc;
    int m_nType;
    BOOL m_bOptional;
    BOOL m_bNotPresent = 0;
    std::vector<std::string> m_aValues;
    std::vector<std::string> m_aTexts;
    int m_nCurSel = -1;
    int m_nValue = 0;
    int m_nMin = INT_MAX;
    int m_nMax = INT_MIN;
    std::string m_strValue;
    // The stored value did not fit the read buffer: it is there, but could not be read.
    BOOL m_bUnreadable = 0;

private:
    // The text a write stores; false when the record holds none.
    bool ValueToWrite(std::string& text) const;
};

namespace core {

// Writes the values of several properties into the driver key as one change: all or none.
BOOL WriteAdvancedParams(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData,
                         const std::vector<CAdvancedParam*>& params);

// Whether the device's driver key describes its own properties (an Ndi\params subkey), as the
// host's drivers do; the supported family needs none, having the built-in list.
bool DriverDescribesParams(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData);

} // namespace core

// The device's properties in load order: from the driver key's Ndi\params when that opens,
// else the built-in list of eleven.
std::vector<std::unique_ptr<CAdvancedParam>> LoadAdvancedParams(HDEVINFO hDevInfo,
                                                                SP_DEVINFO_DATA* pDevInfoData);
