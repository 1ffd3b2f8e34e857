#include "platform/registry/registry.h"

#include "platform/last_error.h"
#include "platform/machine_folder.h"
#include "platform/registry/hive.h"
#include "platform/registry/regedit_text.h"
#include "platform/shared_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform {
namespace {

constexpr size_t kMaxValueNameLength = 16383;
constexpr DWORD kMaxValueSize = 1u << 20;

// Why a value of that name and size is refused (recorded as the error's detail), or nothing.
bool RefusedValue(std::string_view name, size_t size) {
    std::string why;
    if (name.size() > kMaxValueNameLength)
        why = "a value name is at most " + std::to_string(kMaxValueNameLength) + " characters";
    else if (!IsValidRegistryName(name))
        why = "a value name holds a control character";
    else if (size > kMaxValueSize)
        why = "a value holds at most " + std::to_string(kMaxValueSize >> 20) + " MiB";
    if (!why.empty())
        SetErrorDetail(ERROR_INVALID_PARAMETER, why);
    return !why.empty();
}

// Where an open key was last found in its hive's tree, and in which version of the tree; read
// and written only inside the hive's calls, which hold its lock.
struct FoundKey {
    std::uint64_t generation = ~std::uint64_t(0);
    const RegKey* key = nullptr;
};

struct OpenKey {
    Hive* hive = nullptr;
    KeyPath path;
    // None for a predefined key; read and written like FoundKey itself, a call on the handle
    // holding it shared.
    mutable std::optional<FoundKey> found;
};

// An open key as a call on its handle holds it: shared with the handle's table, so that a query
// copies no path and a close meanwhile leaves the call what it resolved.
using HeldKey = std::shared_ptr<const OpenKey>;

// The key an open handle stands for, walked to again only once its hive's tree changed: a
// program queries one open key many times. Call inside the hive's Read.
const RegKey* KeyOf(const OpenKey& key, const RegKey& tree) {
    if (!key.found)
        return Walk(tree, key.path);
    if (key.found->generation != key.hive->TreeGeneration()) {
        key.found->key = Walk(tree, key.path);
        key.found->generation = key.hive->TreeGeneration();
    }
    return key.found->key;
}

struct RegistryState {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Hive>>
        hives; // by folder and root, kept for the process's life
    std::unordered_map<std::uintptr_t, HeldKey> handles;
    std::uintptr_t next = 0x1000;
};

RegistryState& State() {
    // Never destroyed: freeing a large hive's tree would be the last thing every program does.
    static RegistryState& state = *new RegistryState;
    return state;
}

const HKEY kRunOnlyMachine = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000050));

bool IsPredefined(HKEY key) {
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == kRunOnlyMachine;
}

std::filesystem::path HiveFile(HKEY root) {
    if (root == kRunOnlyMachine)
        return RunFolder() / "HKLM-run.reg";
    return RegistryFolder() / (root == HKEY_LOCAL_MACHINE ? "HKLM.reg" : "HKCU.reg");
}

DWORD HiveOf(HKEY root, Hive*& hive) {
    std::string error;
    if (!EnsureMachineFolder(&error)) {
        SetErrorDetail(ERROR_PATH_NOT_FOUND, error);
        return ERROR_PATH_NOT_FOUND;
    }
    const bool machine = root != HKEY_CURRENT_USER;
    // Every call asks: the hive this thread met last for the root and folder is taken without
    // a look-up (hives are kept for the process's life).
    struct Met {
        std::string folder;
        Hive* hive = nullptr;
    };
    thread_local std::array<Met, 3> met; // by root: the machine's, the user's, the run-time one
    Met& last = met[root == HKEY_LOCAL_MACHINE ? 0 : machine ? 2 : 1];
    const std::string& folder = MachineFolderName();
    if (last.hive && last.folder == folder) {
        hive = last.hive;
        return ERROR_SUCCESS;
    }
    // Found by the machine folder's name and the root; the file's path is made only for a hive
    // not met before.
    const std::string slotName =
        folder + '\n' + std::to_string(reinterpret_cast<std::uintptr_t>(root));
    std::lock_guard lock(State().mutex);
    auto& slot = State().hives[slotName];
    if (!slot)
        slot = std::make_unique<Hive>(HiveFile(root),
                                      machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER",
                                      root != kRunOnlyMachine);
    hive = slot.get();
    last = Met{folder, hive};
    return ERROR_SUCCESS;
}

// The hive and path that a key handle stands for.
DWORD Resolve(HKEY key, HeldKey& out) {
    if (IsPredefined(key)) {
        Hive* hive = nullptr;
        const DWORD status = HiveOf(key, hive);
        // A root stands for its hive alone: the one a thread made last is taken again.
        thread_local std::array<HeldKey, 3> roots;
        HeldKey& root = roots[key == HKEY_LOCAL_MACHINE ? 0 : key == HKEY_CURRENT_USER ? 1 : 2];
        if (!root || root->hive != hive) {
            auto made = std::make_shared<OpenKey>();
            made->hive = hive;
            root = std::move(made);
        }
        out = root;
        return status;
    }
    std::lock_guard lock(State().mutex);
    auto it = State().handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == State().handles.end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
}

DWORD ResolveSub(HKEY key, LPCSTR subKey, OpenKey& out, HeldKey* baseOut = nullptr) {
    HeldKey base;
    DWORD status = Resolve(key, base);
    if (status != ERROR_SUCCESS)
        return status;
    const std::string_view sub = subKey ? subKey : "";
    // Where the parent was found is not where this key is: no found place is taken over.
    out.hive = base->hive;
    out.path.reserve(base->path.size() + MostKeyNamesIn(sub));
    out.path = base->path;
    out.found.reset();
    std::string why;
    if (!ForEachKeyName(
            sub, [&](std::string_view name) { out.path.emplace_back(name); }, &why,
            base->path.size())) {
        SetErrorDetail(ERROR_INVALID_PARAMETER, why);
        return ERROR_INVALID_PARAMETER;
    }
    if (baseOut)
        *baseOut = std::move(base);
    return ERROR_SUCCESS;
}

HKEY NewHandle(OpenKey key) {
    if (!key.found)
        key.found.emplace();
    std::lock_guard lock(State().mutex);
    std::uintptr_t id = State().next;
    State().next += 4;
    State().handles.emplace(id, std::make_shared<const OpenKey>(std::move(key)));
    return reinterpret_cast<HKEY>(id);
}

// The keys along the last path a thread found in a hive, in the version of its tree it found
// them in: a program opens key after key below one parent (each adapter's driver key below its
// class key), and each open then looks up only the names after the parent's.
struct WalkedPath {
    const Hive* hive = nullptr;
    std::uint64_t generation = 0;
    KeyPath names;                   // as the hive spells them
    std::vector<const RegKey*> keys; // the key at each name
};

// The names along path as the hive spells them; gives the key found there, or null when a key on
// the way is missing. Call inside the hive's Read, or in a change that has only added keys so
// far: the tree then still holds every key the thread's last walk found, unless its generation
// moved on.
// Walks from key down the names of path from first on, spelling each as the hive stores it;
// met(key) hears of each key on the way. The key at the path's end, or null when one is missing.
template <class Met>
const RegKey* WalkSpelled(const RegKey* key, KeyPath& path, size_t first, Met met) {
    for (size_t i = first; key && i < path.size(); ++i)
        if ((key = key->Find(path[i]))) {
            if (path[i] != key->name)
                path[i] = key->name;
            met(key);
        }
    return key;
}

const RegKey* StoredNames(const Hive& hive, const RegKey& root, KeyPath& path) {
    thread_local WalkedPath last;
    size_t shared = 0;
    if (last.hive == &hive && last.generation == hive.TreeGeneration())
        while (shared < path.size() && shared < last.names.size() &&
               path[shared] == last.names[shared])
            ++shared;
    last.hive = &hive;
    last.generation = hive.TreeGeneration();
    last.names.resize(shared);
    last.keys.resize(shared);
    return WalkSpelled(shared ? last.keys.back() : &root, path, shared, [&](const RegKey* key) {
        last.names.push_back(key->name);
        last.keys.push_back(key);
    });
}

DWORD MissingKeyError(const KeyPath& base) {
    return base.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

// Copies a name into a caller's buffer of *cch characters, as the enumeration calls do.
DWORD CopyName(const std::string& name, LPSTR buffer, LPDWORD cch) {
    if (!buffer || !cch)
        return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *cch)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Copies value data into a caller's buffer, as the query calls do: with no buffer, only the
// size; with a buffer too small, ERROR_MORE_DATA and the needed size, the buffer untouched.
DWORD CopyData(const RegValue& value, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (data && !cbData)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = value.type;
    if (!cbData)
        return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (data && size > *cbData) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (data && size)
        std::memcpy(data, value.data.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
}

} // namespace

bool ParseRootedKeyName(const std::string& text, HKEY& root, std::string& subKey) {
    const size_t slash = text.find('\\');
    const std::string head = text.substr(0, slash);
    if (NoCaseEquals(head, "HKLM") || NoCaseEquals(head, "HKEY_LOCAL_MACHINE"))
        root = HKEY_LOCAL_MACHINE;
    else if (NoCaseEquals(head, "HKCU") || NoCaseEquals(head, "HKEY_CURRENT_USER"))
        root = HKEY_CURRENT_USER;
    else
        return false;
    subKey = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    return true;
}

LONG ExportRegistryKey(HKEY root, const std::string& subKey, std::string& text) {
    OpenKey key;
    DWORD status = ResolveSub(root, subKey.c_str(), key);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    return static_cast<LONG>(key.hive->Read([&](const RegKey& tree) -> DWORD {
        const RegKey* found = StoredNames(*key.hive, tree, key.path);
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        std::string name = key.hive->RootName();
        for (const auto& part : key.path)
            name += "\\" + part;
        text = "REGEDIT4\n\n";
        AppendRegeditKey(text, *found, name);
        return ERROR_SUCCESS;
    }));
}

} // namespace platform

using namespace platform;

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    OpenKey target;
    HeldKey base;
    DWORD status = ResolveSub(key, subKey, target, &base);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    // Where the key was found is kept with the handle: its first query walks the tree no more.
    FoundKey& found = target.found.emplace();
    status = target.hive->Read([&](const RegKey& tree) -> DWORD {
        const std::uint64_t generation = target.hive->TreeGeneration();
        if (base->found && base->found->generation == generation && base->found->key) {
            // Below a key found in this version of the tree (each driver key below its class's
            // key): only the names after the parent's are looked up.
            found.key =
                WalkSpelled(base->found->key, target.path, base->path.size(), [](const RegKey*) {});
        } else {
            found.key = StoredNames(*target.hive, tree, target.path);
        }
        found.generation = generation;
        return found.key ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    *result = NewHandle(std::move(target));
    return ERROR_SUCCESS;
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, PHKEY result,
                     LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    OpenKey target;
    DWORD status = ResolveSub(key, subKey, target);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    bool created = false;
    status = target.hive->Modify(
        [&](RegKey& tree, bool& changed) -> DWORD {
            CreatePath(tree, target.path, created);
            changed = created;
            StoredNames(*target.hive, tree, target.path);
            return ERROR_SUCCESS;
        },
        Durability::kDurable);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(std::move(target));
    return ERROR_SUCCESS;
}

namespace platform {

HKEY RunOnlyMachineKey() {
    return kRunOnlyMachine;
}

long long HiveWrittenNs(HKEY root) {
    struct stat st {};
    return IsPredefined(root) && ::stat(HiveFile(root).c_str(), &st) == 0 ? MtimeNs(st) : -1;
}

} // namespace platform

namespace platform {

namespace {

enum class ExistingKey { kRefused, kTaken };

LONG WriteKeyValues(HKEY root, const std::string& subKey, const std::vector<NewRegValue>& values,
                    ExistingKey existing, Durability durability) {
    OpenKey target;
    DWORD status = ResolveSub(root, subKey.c_str(), target);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    for (const auto& value : values)
        if (RefusedValue(value.name, value.data.size()))
            return ERROR_INVALID_PARAMETER;
    return static_cast<LONG>(target.hive->Modify(
        [&](RegKey& tree, bool& changed) -> DWORD {
            if (existing == ExistingKey::kRefused && Walk(tree, target.path))
                return ERROR_ALREADY_EXISTS;
            RegKey& node = CreatePath(tree, target.path, changed);
            for (const auto& value : values)
                changed = ApplyValueChange(node, value) || changed;
            return ERROR_SUCCESS;
        },
        durability));
}

} // namespace

std::vector<BYTE> TextData(const std::string& text) {
    return std::vector<BYTE>(text.c_str(), text.c_str() + text.size() + 1);
}

std::vector<BYTE> DwordData(DWORD value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(bytes, bytes + sizeof value);
}

LONG CreateKeyWithValues(HKEY root, const std::string& subKey,
                         const std::vector<NewRegValue>& values, Durability durability) {
    return WriteKeyValues(root, subKey, values, ExistingKey::kRefused, durability);
}

LONG SetKeyValues(HKEY root, const std::string& subKey, const std::vector<NewRegValue>& values,
                  Durability durability) {
    return WriteKeyValues(root, subKey, values, ExistingKey::kTaken, durability);
}

} // namespace platform

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD cbData) {
    HeldKey target;
    DWORD status = Resolve(key, target);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    const std::string_view name = valueName ? valueName : "";
    if (name.size() > kMaxValueNameLength)
        return ERROR_FILE_NOT_FOUND;
    return static_cast<LONG>(target->hive->Read([&](const RegKey& tree) -> DWORD {
        const RegKey* node = KeyOf(*target, tree);
        if (!node)
            return MissingKeyError(target->path);
        // A query copies its value into room this thread keeps from one query to the next.
        thread_local RegValue value;
        if (!node->CopyValueInto(name, value))
            return ERROR_FILE_NOT_FOUND;
        const DWORD copied = CopyData(value, type, data, cbData);
        constexpr size_t kRoomKept = 64 * 1024; // a large value's room is not kept
        if (value.data.capacity() > kRoomKept)
            std::vector<BYTE>().swap(value.data);
        return copied;
    }));
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
    HeldKey target;
    DWORD status = Resolve(key, target);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    const std::string name = valueName ? valueName : "";
    if (RefusedValue(name, cbData) || (!data && cbData))
        return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes(data, data + cbData);
    return static_cast<LONG>(target->hive->Modify(
        [&](RegKey& tree, bool& changed) -> DWORD {
            RegKey* node = Walk(tree, target->path);
            if (!node)
                return MissingKeyError(target->path);
            // Setting what is there already writes nothing.
            changed = node->SetValue(name, type, bytes);
            return ERROR_SUCCESS;
        },
        Durability::kDurable));
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
    HeldKey target;
    DWORD status = Resolve(key, target);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    const std::string name = valueName ? valueName : "";
    return static_cast<LONG>(target->hive->Modify(
        [&](RegKey& tree, bool& changed) -> DWORD {
            RegKey* node = Walk(tree, target->path);
            if (!node)
                return MissingKeyError(target->path);
            changed = node->DeleteValue(name);
            return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        },
        Durability::kDurable));
}

namespace {

LONG DeleteKey(HKEY key, LPCSTR subKey, bool withSubkeys, Durability durability) {
    OpenKey target;
    DWORD status = ResolveSub(key, subKey, target);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    const bool wholeKey = subKey && *subKey;
    if (!wholeKey && !withSubkeys)
        return ERROR_INVALID_PARAMETER;
    return static_cast<LONG>(target.hive->Modify(
        [&](RegKey& tree, bool& changed) -> DWORD {
            RegKey* node = Walk(tree, target.path);
            if (!node)
                return ERROR_FILE_NOT_FOUND;
            if (!wholeKey) {
                node->subkeys.clear();
                node->ClearValues();
                changed = true;
                return ERROR_SUCCESS;
            }
            if (!node->subkeys.empty() && !withSubkeys)
                return ERROR_ACCESS_DENIED;
            KeyPath parentPath(target.path.begin(), target.path.end() - 1);
            RegKey* parent = Walk(tree, parentPath);
            parent->subkeys.erase(target.path.back());
            changed = true;
            return ERROR_SUCCESS;
        },
        durability));
}

} // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    return DeleteKey(key, subKey, false, platform::Durability::kDurable);
}

LONG RegDeleteTreeA(HKEY key, LPCSTR subKey) {
    return DeleteKey(key, subKey, true, platform::Durability::kDurable);
}

namespace platform {

LONG ImportRegeditChanges(const std::vector<RegeditKeyChange>& changes) {
    for (const auto& change : changes)
        for (const auto& value : change.values)
            if (RefusedValue(value.name, value.data.size()))
                return ERROR_INVALID_PARAMETER;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const char* rootName =
            root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const auto& change) { return change.rootName == rootName; }))
            continue;
        Hive* hive = nullptr;
        if (DWORD status = HiveOf(root, hive); status != ERROR_SUCCESS)
            return static_cast<LONG>(status);
        const DWORD status = hive->Modify(
            [&](RegKey& tree, bool& changed) -> DWORD {
                for (const auto& change : changes) {
                    if (change.rootName != rootName)
                        continue;
                    if (change.deleteKey) {
                        const KeyPath parentPath(change.path.begin(), change.path.end() - 1);
                        if (RegKey* parent = Walk(tree, parentPath))
                            changed = parent->subkeys.erase(change.path.back()) > 0 || changed;
                        continue;
                    }
                    RegKey& key = CreatePath(tree, change.path, changed);
                    for (const auto& value : change.values)
                        changed = ApplyValueChange(key, value) || changed;
                }
                return ERROR_SUCCESS;
            },
            Durability::kDurable);
        if (status != ERROR_SUCCESS)
            return static_cast<LONG>(status);
    }
    return ERROR_SUCCESS;
}

LONG DeleteKeyTree(HKEY root, const std::string& subKey, Durability durability) {
    return DeleteKey(root, subKey.c_str(), true, durability);
}

} // namespace platform

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD, LPSTR, LPDWORD,
                   void*) {
    HeldKey target;
    DWORD status = Resolve(key, target);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    return static_cast<LONG>(target->hive->Read([&](const RegKey& tree) -> DWORD {
        const RegKey* node = KeyOf(*target, tree);
        if (!node)
            return MissingKeyError(target->path);
        if (index >= node->subkeys.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = node->subkeys.begin();
        std::advance(it, index);
        return CopyName(it->second->name, name, cchName);
    }));
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName, LPDWORD,
                   LPDWORD type, LPBYTE data, LPDWORD cbData) {
    HeldKey target;
    DWORD status = Resolve(key, target);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status);
    return static_cast<LONG>(target->hive->Read([&](const RegKey& tree) -> DWORD {
        const RegKey* node = KeyOf(*target, tree);
        if (!node)
            return MissingKeyError(target->path);
        if (index >= node->Values().size())
            return ERROR_NO_MORE_ITEMS;
        const RegValue& value = node->Values()[index];
        DWORD nameStatus = CopyName(value.name, valueName, cchValueName);
        if (nameStatus != ERROR_SUCCESS)
            return nameStatus;
        return CopyData(value, type, data, cbData);
    }));
}

LONG RegCloseKey(HKEY key) {
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    std::lock_guard lock(State().mutex);
    return State().handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                                        : ERROR_INVALID_HANDLE;
}
