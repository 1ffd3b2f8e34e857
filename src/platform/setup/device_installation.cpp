/*
 * Serves the SetupAPI calls through which a program lists the present network devices, opens their
 * registry keys, reads their properties and restarts one. SetupDiGetClassDevsA takes the list from
 * the registered DeviceInstaller and puts it behind a handle; later calls resolve that handle and
 * an SP_DEVINFO_DATA to an Element of the set. A restart takes two calls in order:
 * SetupDiSetClassInstallParamsA stores the parameters on the element, then
 * SetupDiCallClassInstaller acts on them. The installer and the device instance numbers are shared
 * by the whole process under one mutex, so CM_Get_DevNode_Status can work from a number without a
 * set.
 */
#include "platform/setup/device_installation.h"

#include "platform/kernel/kernel_objects.h"
#include "platform/last_error.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"
#include "platform/setup/device_installer.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace platform {
namespace {

constexpr GUID kNetClassGuid = {
    0x4d36e972, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr DWORD ERROR_NO_CLASSINSTALL_PARAMS = 0xE0000215;

struct InstallerState {
    std::mutex mutex;
    std::shared_ptr<DeviceInstaller> installer;
    // Device instance handles stay the same for the life of the process. By the instance id in
    // any case: ids are long and share most of their text, which a hash reads once.
    std::unordered_map<std::string, DEVINST, NoCaseHash, NoCaseEqual> devInsts;
    // The way back from number to id. Map nodes do not move when others are inserted, so a pointer
    // to an id outlives the lock it was found under.
    std::map<DEVINST, std::string> instanceIds;
};

// Built at first use, so an installer can be set during the start-up of another file's statics.
InstallerState& State() {
    static InstallerState state;
    return state;
}

// Takes the state's mutex, which is not recursive: a caller must not hold it already.
DEVINST DevInstOf(const std::string& instanceId) {
    std::lock_guard lock(State().mutex);
    if (auto known = State().devInsts.find(std::string_view(instanceId));
        known != State().devInsts.end())
        return known->second;
    // Entries are never erased, so size plus one is always unused: with two ids known, the third
    // gets 3. Numbers start at 1, which leaves 0 for "no device".
    const auto devInst = static_cast<DEVINST>(State().devInsts.size() + 1);
    State().devInsts.emplace(instanceId, devInst);
    State().instanceIds[devInst] = instanceId;
    return devInst;
}

struct Element {
    const PresentDevice* device = nullptr; // in the set's list of present devices
    DEVINST devInst = 0;
    // Stays set after a restart, until new parameters replace it or null parameters clear it.
    std::optional<SP_PROPCHANGE_PARAMS> propChange;
};

class DeviceInfoSet final : public KernelObject {
public:
    ~DeviceInfoSet() override {
        if (m_classKey)
            RegCloseKey(m_classKey);
    }

    // Holding the list keeps its vector alive when the installer makes a new one. The elements
    // point into it, so it must not be replaced once they are filled in.
    PresentDeviceList present; // what the elements' devices are read from
    std::vector<Element> elements;

    // Opens the key of a device's driver: one name below the network class's key, which is
    // opened once for all the set's driver keys (again after a failed open: it may come later).
    LONG OpenDriverKey(const std::string& driverKey, REGSAM desired, HKEY& key) {
        // Without the lock, two threads could both open the class key, and the handle overwritten
        // by the second would never be closed.
        std::lock_guard lock(m_classKeyMutex);
        if (!m_classKey) {
            const std::string path = std::string(kClassKeyRoot) + kNetClassGuidText;
            if (const LONG status =
                    RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &m_classKey);
                status != ERROR_SUCCESS) {
                m_classKey = nullptr;
                return status;
            }
        }
        // The access asked for applies to this key alone; the class key above it is held with
        // KEY_READ.
        return RegOpenKeyExA(m_classKey, driverKey.c_str(), 0, desired, &key);
    }

    // With Reserved 2 and DevInst 5, elements[2] is the answer if its devInst is 5; otherwise the
    // whole list is searched for 5. Checking the number as well keeps an index from another set
    // from naming the wrong device. The pointer returned stays good because elements is filled
    // before the handle is given out and not resized after.
    Element* Find(const SP_DEVINFO_DATA* data) {
        if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA))
            return nullptr;
        // An element the enumeration filled in names its place; any other is looked for.
        if (data->Reserved < elements.size() && elements[data->Reserved].devInst == data->DevInst)
            return &elements[data->Reserved];
        for (auto& element : elements)
            if (element.devInst == data->DevInst)
                return &element;
        return nullptr;
    }

private:
    std::mutex m_classKeyMutex;
    HKEY m_classKey = nullptr;
};

std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO handle) {
    return LookupAs<DeviceInfoSet>(handle);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The set and element a call names, or the Windows error for a wrong one.
DWORD ResolveElement(HDEVINFO handle, SP_DEVINFO_DATA* data, std::shared_ptr<DeviceInfoSet>& set,
                     Element*& element) {
    // The set is handed out with the element, which lives inside it: the caller's reference keeps
    // both alive even if another thread closes the handle meanwhile.
    set = SetOf(handle);
    if (!set)
        return ERROR_INVALID_HANDLE;
    // Find makes the same test, but could only answer null; testing here tells a wrong structure
    // size from an unknown device.
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA))
        return ERROR_INVALID_USER_BUFFER;
    element = set->Find(data);
    return element ? ERROR_SUCCESS : ERROR_NO_SUCH_DEVINST;
}

// Gives out a reference of its own, so callers use the installer outside the lock and a
// replacement cannot destroy it in mid-call. Null until one is set.
std::shared_ptr<DeviceInstaller> Installer() {
    std::lock_guard lock(State().mutex);
    return State().installer;
}

} // namespace

void SetDeviceInstaller(std::shared_ptr<DeviceInstaller> installer) {
    std::lock_guard lock(State().mutex);
    // Sets made earlier keep their device list, but their later status, parameter and restart
    // calls go to the new installer.
    State().installer = std::move(installer);
}

std::shared_ptr<DeviceInstaller> CurrentDeviceInstaller() {
    return Installer();
}

bool GuidEquals(const GUID& a, const GUID& b) {
    // The members take 4 + 2 + 2 + 8 = 16 bytes without padding, so equal bytes mean equal GUIDs.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

GUID NetClassGuid() {
    return kNetClassGuid;
}

} // namespace platform

using namespace platform;

BOOL SetupDiClassGuidsFromNameA(LPCSTR className, GUID* guidList, DWORD guidListSize,
                                LPDWORD requiredSize) {
    // A null list is allowed with size 0: "Net" then fails with ERROR_INSUFFICIENT_BUFFER after
    // requiredSize was set to 1, which tells the caller how much room to bring.
    if (!className || !requiredSize || (!guidList && guidListSize))
        return Fail(ERROR_INVALID_PARAMETER);
    // An unknown class name is a success with a count of 0, so callers have to look at the count
    // too.
    if (!NoCaseEquals(className, "Net")) {
        *requiredSize = 0;
        return TRUE;
    }
    *requiredSize = 1;
    if (guidListSize < 1)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    guidList[0] = kNetClassGuid;
    return TRUE;
}

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR, HWND, DWORD flags) {
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    if (!allClasses && !classGuid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceInfoSet>();
    // allClasses must be tested first: classGuid may be null in that case.
    const bool netClass = allClasses || GuidEquals(*classGuid, kNetClassGuid);
    // Another class, or no installer yet, gives a valid handle to an empty set, not an error.
    if (auto installer = Installer(); installer && netClass)
        set->present = installer->PresentDevices();
    if (set->present) {
        set->elements.reserve(set->present->size());
        for (const PresentDevice& device : *set->present) {
            if (!NoCaseEquals(device.className, "Net"))
                continue;
            // The address taken is that of the entry in the shared list, which is why the loop
            // runs by reference; a copy would be gone after each turn.
            set->elements.push_back(Element{&device, DevInstOf(device.instanceId), std::nullopt});
        }
    }
    return InsertObject(std::move(set));
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD memberIndex, SP_DEVINFO_DATA* data) {
    auto set = SetOf(handle);
    if (!set)
        return Fail(ERROR_INVALID_HANDLE);
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // Indexes count from 0: in a set of two devices, index 2 gives ERROR_NO_MORE_ITEMS, the end of
    // a caller's loop.
    if (memberIndex >= set->elements.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    data->ClassGuid = kNetClassGuid;
    data->DevInst = set->elements[memberIndex].devInst;
    data->Reserved = memberIndex;
    return TRUE;
}

CONFIGRET CM_Get_DevNode_Status(PULONG status, PULONG problemNumber, DEVINST devInst, ULONG) {
    if (!status || !problemNumber)
        return CR_INVALID_POINTER;
    const std::string* instanceId = nullptr;
    {
        // Ids are never taken back or changed: the one found stays where it is.
        std::lock_guard lock(State().mutex);
        auto it = State().instanceIds.find(devInst);
        // A number never given out is CR_INVALID_DEVNODE; a known one whose device is no longer
        // present is CR_NO_SUCH_DEVNODE below.
        if (it == State().instanceIds.end())
            return CR_INVALID_DEVNODE;
        instanceId = &it->second;
    }
    // Must come after the block above has released the mutex, since Installer() locks it again.
    auto installer = Installer();
    if (!installer)
        return CR_NO_SUCH_DEVNODE;
    // Asks for the state of now, not that of a set's list. A shown device gets 0x2 | 0x8 = 0xA, a
    // hidden one 0x4000000A.
    const std::optional<bool> hidden = installer->PresentDeviceHidden(*instanceId);
    if (!hidden)
        return CR_NO_SUCH_DEVNODE;
    *status = DN_DRIVER_LOADED | DN_STARTED | (*hidden ? DN_NO_SHOW_IN_DM : 0);
    *problemNumber = 0;
    return CR_SUCCESS;
}

HKEY SetupDiOpenDevRegKey(HDEVINFO handle, SP_DEVINFO_DATA* data, DWORD scope, DWORD, DWORD keyType,
                          REGSAM desired) {
    // Failure is INVALID_HANDLE_VALUE, not null, so a null test misses it. A key that did open
    // belongs to the caller, who closes it.
    HKEY const invalid = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    std::shared_ptr<DeviceInfoSet> set;
    Element* element = nullptr;
    DWORD error = ResolveElement(handle, data, set, element);
    if (error == ERROR_SUCCESS && (scope != DICS_FLAG_GLOBAL && scope != DICS_FLAG_CONFIGSPECIFIC))
        error = ERROR_INVALID_FLAGS;
    if (error == ERROR_SUCCESS && keyType != DIREG_DRV && keyType != DIREG_DEV)
        error = ERROR_INVALID_FLAGS;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return invalid;
    }
    HKEY key = nullptr;
    LONG status = ERROR_SUCCESS;
    // Driver key "0000" opens as the class key's subkey 0000; the device's own key lies below Enum
    // under its instance id. Both scopes lead to the same key.
    if (keyType == DIREG_DRV) {
        status = set->OpenDriverKey(element->device->driverKey, desired, key);
    } else {
        const std::string path = "SYSTEM\\CurrentControlSet\\Enum\\" + element->device->instanceId +
                                 "\\Device Parameters";
        status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, desired, &key);
    }
    if (status != ERROR_SUCCESS) {
        // Registry calls return their error, while callers of this function look for it in the
        // last error.
        SetLastError(static_cast<DWORD>(status));
        return invalid;
    }
    return key;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO handle, SP_DEVINFO_DATA* data, DWORD property,
                                       LPDWORD regDataType, LPBYTE buffer, DWORD bufferSize,
                                       LPDWORD requiredSize) {
    std::shared_ptr<DeviceInfoSet> set;
    Element* element = nullptr;
    if (DWORD error = ResolveElement(handle, data, set, element); error != ERROR_SUCCESS)
        return Fail(error);
    // Declared out here because text may point into it until the copy at the end.
    std::string driver;
    std::string_view text;
    if (property == SPDRP_DEVICEDESC) {
        text = element->device->description;
    } else if (property == SPDRP_DRIVER) {
        driver = std::string(kNetClassGuidText) + "\\" + element->device->driverKey;
        text = driver;
    } else {
        return Fail(ERROR_INVALID_DATA);
    }
    // A device without a description is answered as lacking the property, not with an empty
    // string.
    if (text.empty())
        return Fail(ERROR_INVALID_DATA);
    // Counts the closing zero: the 38 characters of the GUID, a backslash and "0000" make 43, so
    // 44 bytes are needed. The size is written before the buffer is tested, so a first call with a
    // null buffer learns it.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (requiredSize)
        *requiredSize = needed;
    if (regDataType)
        *regDataType = REG_SZ;
    if (!buffer || bufferSize < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return TRUE;
}

BOOL SetupDiSetClassInstallParamsA(HDEVINFO handle, SP_DEVINFO_DATA* data,
                                   SP_CLASSINSTALL_HEADER* params, DWORD paramsSize) {
    std::shared_ptr<DeviceInfoSet> set;
    Element* element = nullptr;
    if (DWORD error = ResolveElement(handle, data, set, element); error != ERROR_SUCCESS)
        return Fail(error);
    if (!params) {
        element->propChange.reset();
        return TRUE;
    }
    if (params->cbSize != sizeof(SP_CLASSINSTALL_HEADER))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // The full size is tested before the copy below, which reads past the header.
    if (params->InstallFunction != DIF_PROPERTYCHANGE || paramsSize != sizeof(SP_PROPCHANGE_PARAMS))
        return Fail(ERROR_INVALID_PARAMETER);
    SP_PROPCHANGE_PARAMS change;
    std::memcpy(&change, params, sizeof change);
    if (change.Scope != DICS_FLAG_GLOBAL && change.Scope != DICS_FLAG_CONFIGSPECIFIC)
        return Fail(ERROR_INVALID_FLAGS);
    auto installer = Installer();
    if (!installer)
        return Fail(ERROR_NO_SUCH_DEVINST);
    // The installer is asked before anything is stored: if it refuses, the element keeps the
    // parameters it had.
    if (DWORD error = installer->AcceptInstallParams(element->device->instanceId, change.Scope);
        error != ERROR_SUCCESS)
        return Fail(error);
    element->propChange = change;
    return TRUE;
}

BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO handle, SP_DEVINFO_DATA* data) {
    std::shared_ptr<DeviceInfoSet> set;
    Element* element = nullptr;
    if (DWORD error = ResolveElement(handle, data, set, element); error != ERROR_SUCCESS)
        return Fail(error);
    // In SetupAPI this error means that the class installer leaves the function to the default
    // handling.
    if (function != DIF_PROPERTYCHANGE)
        return Fail(ERROR_DI_DO_DEFAULT);
    if (!element->propChange)
        return Fail(ERROR_NO_CLASSINSTALL_PARAMS);
    auto installer = Installer();
    if (!installer)
        return Fail(ERROR_NO_SUCH_DEVINST);
    if (DWORD error = installer->RestartDevice(element->device->instanceId); error != ERROR_SUCCESS)
        return Fail(error);
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
    // Keeps a handle of some other kind of object from being closed through this call.
    if (!SetOf(handle))
        return Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(handle);
}
