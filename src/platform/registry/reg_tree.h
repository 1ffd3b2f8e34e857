// The in-memory tree of one registry hive.
#pragma once

#include "platform/win_types.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

constexpr DWORD REG_NONE_TYPE = 0;

// Orders names as the registry compares them: without regard to case.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
bool NoCaseEquals(std::string_view a, std::string_view b);
// Hashes and compares names as the registry does, for a hash table found by any spelling of a
// name without a folded copy of it.
struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return NoCaseEquals(a, b); }
};

struct RegValue {
    std::string name; // empty for the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegKey {
    std::string name; // never changed once the key is in its parent's subkeys
    // Each keyed by a view of its own name: a hive holds thousands of keys, each named once.
    std::map<std::string_view, std::unique_ptr<RegKey>, NoCaseLess> subkeys;

    // In the order they were first set.
    const std::vector<RegValue>& Values() const {
        TakeUpPendingValues();
        return m_values;
    }

    RegKey* Find(std::string_view subkey);
    const RegKey* Find(std::string_view subkey) const;
    RegKey& Create(std::string_view subkey);
    RegValue* FindValue(std::string_view valueName);
    const RegValue* FindValue(std::string_view valueName) const;
    // A copy of the value, or nothing. A key whose values are still in their text stays so: only
    // the names of its lines are read, and the line of the value asked for.
    std::optional<RegValue> CopyValue(std::string_view valueName) const;
    // The same into copy, reusing its room; false, leaving it as it was, when there is none.
    bool CopyValueInto(std::string_view valueName, RegValue& copy) const;
    // False when the value held that type and data already.
    bool SetValue(std::string_view valueName, DWORD type, std::vector<BYTE> data);
    bool DeleteValue(std::string_view valueName);
    void ClearValues();

    // Values still in their text: lines of text from begin to end, parsed the first time any
    // value of the key is asked for. A hive holds thousands of keys, and a program reads few.
    // The text must have been checked already; values it sets come after those the key holds.
    void SetPendingValues(std::shared_ptr<const std::string> text, size_t begin, size_t end);

private:
    // A key may hold thousands of values: past a few, a name finds its value without a walk of
    // them all. Most keys hold a few, and are spared the index.
    static constexpr size_t kValuesFoundByWalk = 16;
    void Reindex();
    RegValue* FindIndexed(std::string_view valueName);
    // Among the values taken up from the text so far.
    RegValue* FindTaken(std::string_view valueName);
    std::string_view PendingLines() const;
    void TakeUpPendingValues() const {
        if (m_pendingText)
            ParsePendingValues();
    }
    void ParsePendingValues() const;

    // Parsed on a first look, also by a const one; a hive's tree is only looked at under its lock.
    mutable std::shared_ptr<const std::string> m_pendingText;
    mutable size_t m_pendingBegin = 0;
    mutable size_t m_pendingEnd = 0;
    mutable std::vector<RegValue> m_values;
    mutable bool m_indexed = false;
    // By the name in any case.
    mutable std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> m_valueIndex;
};

// One value of a change: set to its type and data, or removed.
struct NewRegValue {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
    bool remove = false; // the value goes, if it is there
};
// Carries the change out on key; true when the key changed.
bool ApplyValueChange(RegKey& key, const NewRegValue& value);

// A key or value name may hold no control character: the hive's text keeps one name a line.
bool IsValidRegistryName(std::string_view name);

// A key path split into its names; an empty list is the hive's root.
using KeyPath = std::vector<std::string>;

// The registry's limits: a key name's length and how deep a key lies below its root. Deeper keys
// would make every hive write and read grow with the square of the depth.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyDepth = 512;
// Why a key that deep is refused, or empty.
std::string KeyDepthProblem(size_t depth);

// Splits "A\B\C" into names. Returns false, saying why in why, for an empty name inside the
// path, a name longer than the registry allows, one that is not a valid name, or a path deeper
// than kMaxKeyDepth.
bool SplitKeyPath(std::string_view text, KeyPath& path, std::string* why = nullptr);

// How many names a path holds at the most (room to make for them), bounded by kMaxKeyDepth.
size_t MostKeyNamesIn(std::string_view text);

// Why name may not be the name of a key that deep below its root (1 for the root's subkeys), or
// empty.
std::string KeyNameProblem(std::string_view name, size_t depth);

// Hands take each name of "A\B\C" in turn, checked as SplitKeyPath checks them, and stops at the
// first that is not valid: false, saying why in why. A path's trailing \ are ignored.
template <class Take>
bool ForEachKeyName(std::string_view text, Take take, std::string* why = nullptr,
                    size_t depthAbove = 0) {
    while (!text.empty() && text.back() == '\\')
        text.remove_suffix(1);
    if (text.empty())
        return true;
    for (size_t start = 0, depth = depthAbove + 1;; ++depth) {
        const size_t end = text.find('\\', start);
        const std::string_view name =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (name.empty() || name.size() > kMaxKeyNameLength || depth > kMaxKeyDepth ||
            !IsValidRegistryName(name)) {
            if (why)
                *why = KeyNameProblem(name, depth);
            return false;
        }
        take(name);
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

RegKey* Walk(RegKey& root, const KeyPath& path);
// The key at path, made with any key missing on the way; created says whether one was made.
RegKey& CreatePath(RegKey& root, const KeyPath& path, bool& created);
const RegKey* Walk(const RegKey& root, const KeyPath& path);

} // namespace platform
