/*
 * Keeps a device's adjustable properties in its driver key in the registry. DeviceSettings become
 * property descriptions through DescribeHostParams; StoreHostParams compares these with the
 * subkeys already there and gathers the key changes in a list, which goes to the registry in one
 * call, so a path that cannot be split stops the work before anything is written. InEffect,
 * rewritten at each store, decides whether the key's own value is waiting, while Requested passes
 * from StoreRequestedValues to RequestedValues and no description rewrites it.
 */
#include "hardware/linux/settings/host_param_store.h"

#include "hardware/registry_reader.h"
#include "protocol/driver_key.h"

#include "platform/registry/regedit_text.h"
#include "platform/registry/registry.h"

namespace hardware::linuxhost {
namespace {

namespace dk = protocol::driver_key;

platform::NewRegValue Text(const std::string& name, const std::string& text) {
    return {name, REG_SZ, platform::TextData(text)};
}

platform::NewRegValue Removal(const std::string& name) {
    return {name, REG_SZ, {}, true};
}

// Appends the change of one key to changes and writes nothing itself. When the path cannot be
// split it returns false with error set, and changes stays as it was.
bool Change(std::vector<platform::RegeditKeyChange>& changes, const std::string& keyPath,
            std::vector<platform::NewRegValue> values, bool deleteKey, Outcome& error) {
    platform::RegeditKeyChange change;
    change.rootName = "HKEY_LOCAL_MACHINE";
    change.deleteKey = deleteKey;
    change.values = std::move(values);
    std::string why;
    if (!platform::SplitKeyPath(keyPath, change.path, &why)) {
        error = Outcome::Failed(ERROR_INVALID_PARAMETER, keyPath + ": " + why);
        return false;
    }
    changes.push_back(std::move(change));
    return true;
}

// The description of one property, with its choices; choices no longer offered go.
std::vector<platform::NewRegValue> Description(const HostParam& param) {
    std::vector<platform::NewRegValue> values = {
        Text(dk::kParamDesc, param.description),
        Text(dk::kParamType, HostParamKindName(param.kind))};
    if (param.kind == HostParamKind::Int) {
        values.push_back(Text(dk::kParamMin, std::to_string(param.min)));
        values.push_back(Text(dk::kParamMax, std::to_string(param.max)));
    }
    // The removal is explicit because the key may still hold the mark from an earlier store, when
    // the property was optional.
    values.push_back(param.optional ? Text(dk::kParamOptional, "1") : Removal(dk::kParamOptional));
    // The device's value goes here even when the key's own value is left waiting; the next store
    // compares the two.
    values.push_back(Text(dk::kParamInEffect, param.value));
    return values;
}

std::vector<platform::NewRegValue> Choices(const HostParam& param, const std::string& choicesPath) {
    std::vector<platform::NewRegValue> values;
    // Names are compared without case, as the registry does, so a choice stored in another case is
    // overwritten below rather than also removed.
    for (const auto& name : ValueNames(choicesPath))
        if (std::none_of(param.choices.begin(), param.choices.end(), [&](const auto& choice) {
                return platform::NoCaseEquals(choice.first, name);
            }))
            values.push_back(Removal(name));
    for (const auto& [value, text] : param.choices)
        values.push_back(Text(value, text));
    return values;
}

} // namespace

Outcome StoreHostParams(const std::string& keyPath, const std::vector<HostParam>& params,
                        const std::set<std::string>& kept, UnappliedValues unapplied) {
    Outcome error;
    const std::string described = dk::ParamsPath(keyPath);
    std::vector<platform::RegeditKeyChange> changes;
    std::vector<platform::NewRegValue> values;
    // A description the device no longer offers loses its whole subkey, and the value of the same
    // name beside it in the driver key goes with it.
    for (const auto& name : SubkeyNames(described)) {
        const bool offered = std::any_of(params.begin(), params.end(), [&](const HostParam& p) {
            return platform::NoCaseEquals(p.name, name);
        });
        if (offered || kept.count(name))
            continue;
        if (!Change(changes, dk::ParamPath(keyPath, name), {}, true, error))
            return error;
        // The value belongs to the driver key itself, so it joins the list that is added as that
        // key's single change after both loops.
        values.push_back(Removal(name));
    }
    for (const auto& param : params) {
        const std::string path = dk::ParamPath(keyPath, param.name);
        const auto stored = KeyText(keyPath, param.name);
        const auto inEffect = KeyText(path, dk::kParamInEffect);
        // With 9000 in the key and 1500 in InEffect, the 9000 waits and stays. With 1500 in both
        // and a device now at 4000, nothing waits and the key gets 4000. A value missing from the
        // key beside an existing InEffect waits too, so a removed NetworkAddress is not written
        // back. Without InEffect, as at a first store, the device's value goes in.
        const bool waiting = unapplied == UnappliedValues::Keep && inEffect && stored != inEffect;
        if (!waiting)
            values.push_back(Text(param.name, param.value));
        if (!Change(changes, path, Description(param), false, error) ||
            (param.kind == HostParamKind::Enum &&
             !Change(changes, path + "\\" + dk::kParamChoices,
                     Choices(param, path + "\\" + dk::kParamChoices), false, error)))
            return error;
    }
    if (!Change(changes, keyPath, std::move(values), false, error))
        return error;
    if (const LONG status = platform::ImportRegeditChanges(changes); status != ERROR_SUCCESS)
        return Outcome::Failed(static_cast<DWORD>(status),
                               "cannot write the advanced properties of " + keyPath + ": error " +
                                   std::to_string(status));
    return Outcome::Done();
}

// Touches only the Requested value below each named property: text replaces it, nothing removes
// it. The key's own value and InEffect stay as they are.
Outcome StoreRequestedValues(const std::string& keyPath,
                             const std::map<std::string, std::optional<std::string>>& requested) {
    Outcome error;
    std::vector<platform::RegeditKeyChange> changes;
    for (const auto& [name, value] : requested)
        if (!Change(changes, dk::ParamPath(keyPath, name),
                    {value ? Text(dk::kParamRequested, *value) : Removal(dk::kParamRequested)},
                    false, error))
            return error;
    if (changes.empty())
        return Outcome::Done();
    if (const LONG status = platform::ImportRegeditChanges(changes); status != ERROR_SUCCESS)
        return Outcome::Failed(static_cast<DWORD>(status), "cannot keep the values asked of " +
                                                               keyPath + ": error " +
                                                               std::to_string(status));
    return Outcome::Done();
}

Outcome StoreDeviceParams(const DeviceSettings& device, const std::string& keyPath,
                          UnappliedValues unapplied) {
    if (keyPath.empty())
        return Outcome::Done(); // a change of the device alone (the privileged helper's)
    // Without this, a wake-on-LAN description stored earlier by a caller who could read it would
    // count as no longer offered, and StoreHostParams would delete it with its value.
    std::set<std::string> kept;
    if (device.wolWithheld)
        kept.insert(kWakeOnLanParam);
    return StoreHostParams(keyPath, DescribeHostParams(device), kept, unapplied);
}

Outcome RefreshHostParams(KernelRequests& kernel, const std::string& interface,
                          const std::string& keyPath) {
    return StoreDeviceParams(ReadDeviceSettings(kernel, interface), keyPath, UnappliedValues::Keep);
}

// Walks the described properties and leaves out those without a Requested value, so the map is
// empty when nothing was asked. A request goes when StoreHostParams deletes its description.
std::map<std::string, std::string> RequestedValues(const std::string& keyPath) {
    std::map<std::string, std::string> values;
    for (const auto& name : SubkeyNames(dk::ParamsPath(keyPath)))
        if (auto value = KeyText(dk::ParamPath(keyPath, name), dk::kParamRequested))
            values[name] = std::move(*value);
    return values;
}

} // namespace hardware::linuxhost
