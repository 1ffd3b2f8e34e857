/*
 * Builds the list of a driver's properties, fills each from the device's driver key and writes
 * edited ones back. LoadAdvancedParams takes the descriptions from the key's own subkeys or else
 * from a built-in table, and gives each record its choices or range before reading its value,
 * because the reading checks against them. Setters change only the record in memory; ValueChange
 * turns a record into one registry change, and WriteAdvancedParams gathers these and stores them
 * together. Values are kept in the registry as text for all three kinds, so numbers and selections
 * are converted on the way in and out.
 */
#include "core/advanced_param.h"

#include "protocol/driver_key.h"

#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "platform/setup/driver_key.h"
#include "platform/shell_strings.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kSubkeyNameSize = 260;
constexpr DWORD kFieldSize = 255;
// 127 characters and the terminating zero, 128 bytes in all; a stored value larger than that is
// reported as unreadable.
constexpr DWORD kValueSize = CAdvancedParam::kMaxTextLength + 1;

namespace dk = protocol::driver_key;

// The driver key is opened with full access, as reading asks for it too.
constexpr REGSAM kDriverKeyAccess = KEY_ALL_ACCESS;

// One row of the built-in table. Choices matter only for an enum and min and max only for an
// integer; the other kinds leave them empty or zero.
struct BuiltInParam {
    const char* name;
    const char* desc;
    int type;
    BOOL optional;
    std::vector<std::pair<const char*, const char*>> choices;
    int min, max;
};

// Built once, on the first call. The order of rows is the order of the loaded list. The stored
// texts of a choice need not follow its position: "Enable" of Jumboframe is at position 1 but is
// stored as "6".
const std::vector<BuiltInParam>& BuiltInParams() {
    static const std::vector<BuiltInParam> params = {
        {"DuplexMode",
         "Link Speed/Duplex Mode",
         PARAM_TYPE_ENUM,
         FALSE,
         {{"1", "Auto Negotiation"},
          {"2", "10Mbps/Half Duplex"},
          {"3", "10Mbps/Full Duplex"},
          {"4", "100Mbps/Half Duplex"},
          {"5", "100Mbps/Full Duplex"},
          {"6", "1000Mbps/Full Duplex"}},
         0,
         0},
        {"WakeUpFrame",
         "WakeUp on ARP/PING",
         PARAM_TYPE_ENUM,
         FALSE,
         {{"0", "Disable"}, {"1", "Enable"}},
         0,
         0},
        {"CksOffload",
         "Offload Checksum",
         PARAM_TYPE_ENUM,
         FALSE,
         {{"0", "Disable"}, {"1", "Tx/Rx Checksum"}, {"3", "Tx Checksum"}, {"4", "Rx Checksum"}},
         0,
         0},
        {"Largesend",
         "Offload TCP_LargeSend",
         PARAM_TYPE_ENUM,
         FALSE,
         {{"0", "Disable"}, {"1", "Enable"}},
         0,
         0},
        {"Jumboframe",
         "Jumbo Frame",
         PARAM_TYPE_ENUM,
         FALSE,
         {{"0", "Disable"}, {"6", "Enable"}},
         0,
         0},
        {"Support8021p",
         "802.1Q/1p VLAN Tagging",
         PARAM_TYPE_ENUM,
         FALSE,
         {{"0", "Disable"}, {"1", "Enable"}},
         0,
         0},
        {"NumTxDesc", "Number of Tx Descriptor", PARAM_TYPE_INT, FALSE, {}, 64, 512},
        {"NumRxDesc", "Number of Rx Descriptor", PARAM_TYPE_INT, FALSE, {}, 64, 512},
        {"NumTxDescHPQ",
         "Number of High Priority Tx Descriptor",
         PARAM_TYPE_INT,
         FALSE,
         {},
         64,
         256},
        {"RegVlanid", "802.1Q VLAN ID", PARAM_TYPE_INT, FALSE, {}, 0, 4094},
        {"NetworkAddress", "Network Address", PARAM_TYPE_EDIT, TRUE, {}, 0, 0},
    };
    return params;
}

// Gives -1 for a type it does not know, which makes the loader pass over that subkey.
int KindOf(const std::string& type) {
    if (type == dk::kTypeEnum)
        return PARAM_TYPE_ENUM;
    if (type == dk::kTypeInt)
        return PARAM_TYPE_INT;
    if (type == dk::kTypeEdit)
        return PARAM_TYPE_EDIT;
    return -1;
}

} // namespace

CAdvancedParam::CAdvancedParam(const std::string& name, const std::string& desc, int type,
                               BOOL optional)
    : m_strName(name), m_strDesc(desc), m_nType(type), m_bOptional(optional) {}

std::unique_ptr<CAdvancedParam> CAdvancedParam::LoadFromRegistry(HKEY key, const std::string& name,
                                                                 int type) {
    auto param = std::make_unique<CAdvancedParam>(name, "Unknown", type, FALSE);
    platform::QueryTextValue(key, dk::kParamDesc, kFieldSize, param->m_strDesc);
    std::string text;
    if (platform::QueryTextValue(key, dk::kParamOptional, kFieldSize, text) &&
        StrToIntA(text.c_str()) == 1)
        param->m_bOptional = 1;
    // Without both limits the range stays empty, as the defaults are INT_MAX for the minimum and
    // INT_MIN for the maximum: a minimum of 64 alone lets no value pass, since each is below 64 or
    // above INT_MIN.
    if (type == PARAM_TYPE_INT) {
        if (platform::QueryTextValue(key, dk::kParamMin, kFieldSize, text))
            param->m_nMin = StrToIntA(text.c_str());
        if (platform::QueryTextValue(key, dk::kParamMax, kFieldSize, text))
            param->m_nMax = StrToIntA(text.c_str());
    }
    HKEY choices = nullptr;
    if (type == PARAM_TYPE_ENUM && RegOpenKeyA(key, dk::kParamChoices, &choices) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            // Each buffer has one byte more than the length offered, so the zero written after a
            // choice of 255 bytes still lands inside. The lengths are set anew on each pass
            // because the call replaces them with what it stored.
            char value[kFieldSize + 1] = {};
            char choice[kFieldSize + 1] = {};
            DWORD valueLength = kFieldSize, choiceLength = kFieldSize;
            if (RegEnumValueA(choices, index, value, &valueLength, nullptr, nullptr,
                              reinterpret_cast<BYTE*>(choice), &choiceLength) != ERROR_SUCCESS)
                break;
            choice[choiceLength] = 0;
            param->AddChoice(value, choice);
        }
        RegCloseKey(choices);
    }
    return param;
}

// Value and text are added together, so one index serves both lists: m_nCurSel picks the stored
// value as well as the text shown for it.
BOOL CAdvancedParam::AddChoice(const std::string& value, const std::string& text) {
    if (m_nType != PARAM_TYPE_ENUM)
        return FALSE;
    m_aValues.push_back(value);
    m_aTexts.push_back(text);
    return TRUE;
}

BOOL CAdvancedParam::SetCurSel(int index) {
    if (m_nType != PARAM_TYPE_ENUM || index < 0 || index >= static_cast<int>(m_aValues.size()))
        return FALSE;
    m_nCurSel = index;
    return TRUE;
}

// Equal limits are accepted and allow a single value. The current value is not adjusted: a record
// still at 0 given the range 64 to 512 has nothing to write until SetValue or a read supplies a
// fitting number.
BOOL CAdvancedParam::SetRange(int min, int max) {
    if (min > max)
        return FALSE;
    m_nMin = min;
    m_nMax = max;
    return TRUE;
}

BOOL CAdvancedParam::SetValue(int value) {
    if (value < m_nMin || value > m_nMax)
        return FALSE;
    m_nValue = value;
    return TRUE;
}

BOOL CAdvancedParam::SetText(const std::string& text) {
    m_strValue = text;
    return TRUE;
}

// Only an optional property may be marked absent; the mark makes the next write delete the stored
// value, whatever the record holds.
BOOL CAdvancedParam::SetNotPresent(BOOL notPresent) {
    if (!m_bOptional)
        return FALSE;
    m_bNotPresent = notPresent;
    return TRUE;
}

// Opens the driver key itself and takes in the stored value only if it fits the record's kind,
// choices and range. On FALSE the selection, number or text keeps what it had before. A missing
// value counts as success for an optional property and as failure for any other.
BOOL CAdvancedParam::ReadCurrentValue(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData) {
    platform::DriverKey key(hDevInfo, pDevInfoData, kDriverKeyAccess);
    if (!key.IsOpen())
        return FALSE;
    char text[kValueSize + 1] = {};
    DWORD length = kValueSize;
    const LONG status = RegQueryValueExA(key.Get(), m_strName.c_str(), nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(text), &length);
    if (status == ERROR_MORE_DATA) {
        // Too long to read, but present: not taken for an absent value, so that a write does
        // not delete it.
        m_bUnreadable = 1;
        return FALSE;
    }
    if (status != ERROR_SUCCESS) {
        if (m_bOptional) {
            m_bNotPresent = 1;
            return TRUE;
        }
        return FALSE;
    }
    // Registry text may be stored without its terminating zero. Three bytes "abc" get a zero at
    // index 3; a full 128 bytes lose the last one to it, leaving 127 characters. Length 0 is
    // tested first, so text[length - 1] is never reached with it.
    if (length == 0 || text[length - 1] != 0)
        text[length < kValueSize ? length : kValueSize - 1] = 0;
    m_bUnreadable = 0;
    switch (m_nType) {
    case PARAM_TYPE_ENUM:
        // The comparison is of exact text, so "01" does not select the choice "1". Without a match
        // a new record keeps -1, which ValueToWrite refuses.
        for (size_t i = 0; i < m_aValues.size(); ++i) {
            if (m_aValues[i] == text) {
                m_nCurSel = static_cast<int>(i);
                return TRUE;
            }
        }
        return FALSE;
    case PARAM_TYPE_INT: {
        const int value = StrToIntA(text);
        if (value < m_nMin || value > m_nMax)
            return FALSE;
        m_nValue = value;
        return TRUE;
    }
    case PARAM_TYPE_EDIT:
        m_strValue = text;
        return TRUE;
    default:
        return FALSE;
    }
}

// Checks again what the setters check, because the fields are public and a new record may hold no
// valid value yet. Text left empty counts as nothing to write; removing an optional value takes
// SetNotPresent instead.
bool CAdvancedParam::ValueToWrite(std::string& text) const {
    text.clear();
    switch (m_nType) {
    case PARAM_TYPE_ENUM:
        if (m_nCurSel < 0 || m_nCurSel >= static_cast<int>(m_aValues.size()))
            return false;
        text = m_aValues[static_cast<size_t>(m_nCurSel)];
        break;
    case PARAM_TYPE_INT:
        if (m_nValue < m_nMin || m_nValue > m_nMax)
            return false;
        text = std::to_string(m_nValue);
        break;
    case PARAM_TYPE_EDIT:
        // An unreadable stored text is kept rather than overwritten with an empty one.
        text = m_strValue;
        break;
    default:
        break;
    }
    return !text.empty();
}

// A pending deletion counts as something to write, although it has no text.
BOOL CAdvancedParam::HasValueToWrite() const {
    std::string text;
    return (m_bOptional && m_bNotPresent) || ValueToWrite(text);
}

bool CAdvancedParam::ValueChange(platform::NewRegValue& change) const {
    // Absence is decided before the value, so a text or number left in the record does not bring
    // back a value marked absent. The last field asks for the deletion.
    if (m_bOptional && m_bNotPresent) {
        change = {m_strName, REG_SZ, {}, true};
        return true;
    }
    std::string text;
    if (!ValueToWrite(text))
        return false;
    change = {m_strName, REG_SZ, platform::TextData(text)};
    return true;
}

BOOL CAdvancedParam::WriteValue(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData) {
    return core::WriteAdvancedParams(hDevInfo, pDevInfoData, {this});
}

BOOL core::WriteAdvancedParams(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData,
                               const std::vector<CAdvancedParam*>& params) {
    // Every change is prepared before the key is opened: one record with nothing to write fails
    // the whole call and leaves the key untouched. A caller can ask HasValueToWrite first to leave
    // such records out.
    std::vector<platform::NewRegValue> changes(params.size());
    for (size_t i = 0; i < params.size(); ++i)
        if (!params[i]->ValueChange(changes[i]))
            return FALSE;
    platform::DriverKey key(hDevInfo, pDevInfoData, kDriverKeyAccess);
    return key.IsOpen() && platform::SetKeyValues(key.Get(), "", changes) == ERROR_SUCCESS;
}

std::vector<std::unique_ptr<CAdvancedParam>> LoadAdvancedParams(HDEVINFO hDevInfo,
                                                                SP_DEVINFO_DATA* pDevInfoData) {
    std::vector<std::unique_ptr<CAdvancedParam>> list;
    {
        // This key object lives only to the end of the inner block, so it is gone before the
        // built-in records open the key for their own reads.
        platform::DriverKey key(hDevInfo, pDevInfoData, kDriverKeyAccess);
        HKEY params = nullptr;
        if (key.IsOpen() && RegOpenKeyA(key.Get(), dk::kParams, &params) == ERROR_SUCCESS) {
            for (DWORD index = 0;; ++index) {
                char name[kSubkeyNameSize] = {};
                DWORD length = sizeof name;
                if (RegEnumKeyExA(params, index, name, &length, nullptr, nullptr, nullptr,
                                  nullptr) != ERROR_SUCCESS)
                    break;
                HKEY sub = nullptr;
                if (RegOpenKeyA(params, name, &sub) != ERROR_SUCCESS)
                    continue;
                std::string type;
                const int kind = platform::QueryTextValue(sub, dk::kParamType, kFieldSize, type)
                                     ? KindOf(type)
                                     : -1;
                // The result of the read is not checked: a property whose value is missing or does
                // not fit is still listed, so that it can be shown and set.
                if (kind >= 0) {
                    auto param = CAdvancedParam::LoadFromRegistry(sub, name, kind);
                    param->ReadCurrentValue(hDevInfo, pDevInfoData);
                    list.push_back(std::move(param));
                }
                RegCloseKey(sub);
            }
            RegCloseKey(params);
            // Once the subkey opens, its list is the answer even when empty; the built-in
            // properties are never mixed into it.
            return list;
        }
    }
    for (const auto& builtIn : BuiltInParams()) {
        auto param = std::make_unique<CAdvancedParam>(builtIn.name, builtIn.desc, builtIn.type,
                                                      builtIn.optional);
        for (const auto& [value, text] : builtIn.choices)
            param->AddChoice(value, text);
        // The range has to be set before the read below, which would otherwise refuse every stored
        // number.
        if (builtIn.type == PARAM_TYPE_INT)
            param->SetRange(builtIn.min, builtIn.max);
        param->ReadCurrentValue(hDevInfo, pDevInfoData);
        list.push_back(std::move(param));
    }
    return list;
}

// Asks only for read access, and the subkey's presence is enough: its entries are not looked at.
bool core::DriverDescribesParams(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pDevInfoData) {
    platform::DriverKey key(hDevInfo, pDevInfoData, KEY_READ);
    platform::OpenedKey params;
    return key.IsOpen() &&
           RegOpenKeyExA(key.Get(), dk::kParams, 0, KEY_READ, params.Receive()) == ERROR_SUCCESS;
}
