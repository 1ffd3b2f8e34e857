#include "platform/registry/reg_tree.h"

#include "platform/registry/regedit_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// ASCII only, and whatever the user's locale: a name must compare the same in every program.
constexpr std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> folded{};
    for (int byte = 0; byte < 256; ++byte)
        folded[byte] =
            static_cast<unsigned char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
    return folded;
}();

int Fold(char c) {
    return kFolded[static_cast<unsigned char>(c)];
}

} // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    // Every look-up of a key compares names a few times per level: a table and no call per
    // character.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int x = Fold(a[i]), y = Fold(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

namespace {

// Names are read eight bytes a step: a byte repeated in each lane, and each lane's high bit.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The eight bytes with their ASCII capitals made small, all at once.
std::uint64_t FoldedWord(std::uint64_t word) {
    const std::uint64_t low7 = word & ~kHighBits;
    const std::uint64_t fromA = low7 + (0x80 - 'A') * kOnes; // high bit: at least 'A'
    const std::uint64_t pastZ = low7 + (0x7F - 'Z') * kOnes; // high bit: past 'Z'
    const std::uint64_t capitals = fromA & ~pastZ & ~word & kHighBits;
    return word | (capitals >> 2);
}

} // namespace

size_t NoCaseHash::operator()(std::string_view name) const {
    // Names are long and alike (device ids, GUIDs): eight folded bytes a step.
    std::uint64_t hash = 14695981039346656037ull ^ name.size();
    for (size_t at = 0; at < name.size(); at += 8) {
        std::uint64_t word = 0; // the last step's missing bytes are 0
        std::memcpy(&word, name.data() + at, std::min<size_t>(8, name.size() - at));
        hash = (hash ^ FoldedWord(word)) * 1099511628211ull;
        hash ^= hash >> 29;
    }
    return static_cast<size_t>(hash);
}

bool NoCaseEquals(std::string_view a, std::string_view b) {
    // Most names are asked for as they are spelled.
    return a.size() == b.size() &&
           (a == b || std::equal(a.begin(), a.end(), b.begin(),
                                 [](char x, char y) { return Fold(x) == Fold(y); }));
}

RegKey* RegKey::Find(std::string_view subkey) {
    auto it = subkeys.find(subkey);
    return it == subkeys.end() ? nullptr : it->second.get();
}

const RegKey* RegKey::Find(std::string_view subkey) const {
    auto it = subkeys.find(subkey);
    return it == subkeys.end() ? nullptr : it->second.get();
}

RegKey& RegKey::Create(std::string_view subkey) {
    // One search finds the key or the place of a new one. A hive's file lists subkeys in order,
    // so a key read from it mostly comes last, found with one comparison.
    const bool last = subkeys.empty() || NoCaseLess{}(subkeys.rbegin()->first, subkey);
    auto at = last ? subkeys.end() : subkeys.lower_bound(subkey);
    if (at != subkeys.end() && NoCaseEquals(at->first, subkey))
        return *at->second;
    auto key = std::make_unique<RegKey>();
    key->name = std::string(subkey);
    RegKey& created = *key;
    subkeys.emplace_hint(at, created.name, std::move(key));
    return created;
}

RegValue* RegKey::FindValue(std::string_view valueName) {
    TakeUpPendingValues();
    return FindTaken(valueName);
}

RegValue* RegKey::FindTaken(std::string_view valueName) {
    if (m_indexed)
        return FindIndexed(valueName);
    for (RegValue& value : m_values)
        if (NoCaseEquals(value.name, valueName))
            return &value;
    return nullptr;
}

RegValue* RegKey::FindIndexed(std::string_view valueName) {
    auto it = m_valueIndex.find(valueName);
    return it == m_valueIndex.end() ? nullptr : &m_values[it->second];
}

const RegValue* RegKey::FindValue(std::string_view valueName) const {
    return const_cast<RegKey*>(this)->FindValue(valueName);
}

std::optional<RegValue> RegKey::CopyValue(std::string_view valueName) const {
    RegValue copy;
    return CopyValueInto(valueName, copy) ? std::optional<RegValue>(std::move(copy)) : std::nullopt;
}

bool RegKey::CopyValueInto(std::string_view valueName, RegValue& copy) const {
    // The text's lines were set after the values taken up before them, so they win.
    if (m_pendingText && FindCheckedValueLine(PendingLines(), valueName, copy))
        return true;
    const RegValue* taken = const_cast<RegKey*>(this)->FindTaken(valueName);
    if (!taken)
        return false;
    copy.name.assign(taken->name);
    copy.type = taken->type;
    copy.data.assign(taken->data.begin(), taken->data.end());
    return true;
}

bool RegKey::SetValue(std::string_view valueName, DWORD type, std::vector<BYTE> data) {
    TakeUpPendingValues();
    if (RegValue* value = FindTaken(valueName)) {
        if (value->type == type && value->data == data)
            return false;
        value->type = type;
        value->data = std::move(data);
        return true;
    }
    m_values.push_back(RegValue{std::string(valueName), type, std::move(data)});
    if (m_indexed)
        m_valueIndex.emplace(valueName, m_values.size() - 1);
    else if (m_values.size() > kValuesFoundByWalk)
        Reindex();
    return true;
}

bool RegKey::DeleteValue(std::string_view valueName) {
    const RegValue* value = FindValue(valueName);
    if (!value)
        return false;
    m_values.erase(m_values.begin() + (value - m_values.data()));
    if (m_indexed)
        Reindex();
    return true;
}

void RegKey::Reindex() {
    m_valueIndex.clear();
    for (size_t i = 0; i < m_values.size(); ++i)
        m_valueIndex.emplace(m_values[i].name, i);
    m_indexed = true;
}

void RegKey::SetPendingValues(std::shared_ptr<const std::string> text, size_t begin, size_t end) {
    TakeUpPendingValues(); // a key met twice in a file takes its first values up first
    m_pendingText = std::move(text);
    m_pendingBegin = begin;
    m_pendingEnd = end;
}

std::string_view RegKey::PendingLines() const {
    return std::string_view(*m_pendingText).substr(m_pendingBegin, m_pendingEnd - m_pendingBegin);
}

void RegKey::ParsePendingValues() const {
    const std::string_view lines = PendingLines();
    const std::shared_ptr<const std::string> text = std::move(m_pendingText); // leaves it empty
    // Room for a line's value each (blank and comment lines too, so only up to a bound).
    constexpr size_t kMostReserved = 4096;
    m_values.reserve(m_values.size() +
                     std::min(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) + 1,
                              kMostReserved));
    // Every member a parse changes is mutable: a const look takes the values up too.
    ParseCheckedValueLines(lines, const_cast<RegKey&>(*this));
}

void RegKey::ClearValues() {
    m_pendingText.reset();
    m_values.clear();
    m_valueIndex.clear();
    m_indexed = false;
}

bool ApplyValueChange(RegKey& key, const NewRegValue& value) {
    return value.remove ? key.DeleteValue(value.name)
                        : key.SetValue(value.name, value.type, value.data);
}

bool IsValidRegistryName(std::string_view name) {
    // Every name of every key and value line a hive holds is checked: eight bytes a step.
    auto holdsControl = [](std::uint64_t word) {
        const std::uint64_t below20 = (word - 0x20 * kOnes) & ~word & kHighBits;
        const std::uint64_t del = word ^ (0x7F * kOnes);
        const std::uint64_t is7F = (del - kOnes) & ~del & kHighBits;
        return (below20 | is7F) != 0;
    };
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        if (holdsControl(word))
            return false;
    }
    if (at == name.size())
        return true;
    // The tail, padded with a byte that is no control character.
    std::uint64_t word = 0x2020202020202020ull;
    std::memcpy(&word, name.data() + at, name.size() - at);
    return !holdsControl(word);
}

std::string KeyDepthProblem(size_t depth) {
    if (depth <= kMaxKeyDepth)
        return {};
    return "a key lies at most " + std::to_string(kMaxKeyDepth) + " levels below its root";
}

bool SplitKeyPath(std::string_view text, KeyPath& path, std::string* why) {
    path.clear();
    path.reserve(MostKeyNamesIn(text));
    return ForEachKeyName(
        text, [&](std::string_view name) { path.emplace_back(name); }, why);
}

size_t MostKeyNamesIn(std::string_view text) {
    if (text.empty())
        return 1;
    size_t names = 1;
    for (const char *at = text.data(), *end = at + text.size(); names < kMaxKeyDepth; ++names) {
        at = static_cast<const char*>(std::memchr(at, '\\', static_cast<size_t>(end - at)));
        if (!at)
            break;
        ++at;
    }
    return names;
}

std::string KeyNameProblem(std::string_view name, size_t depth) {
    if (name.empty())
        return "a key name is empty (two \\ in a row)";
    if (name.size() > kMaxKeyNameLength)
        return "a key name is at most " + std::to_string(kMaxKeyNameLength) +
               " characters (one has " + std::to_string(name.size()) + ")";
    if (!IsValidRegistryName(name))
        return "a key name holds a control character";
    return KeyDepthProblem(depth);
}

RegKey& CreatePath(RegKey& root, const KeyPath& path, bool& created) {
    RegKey* node = &root;
    for (const auto& part : path) {
        RegKey* next = node->Find(part);
        if (!next) {
            next = &node->Create(part);
            created = true;
        }
        node = next;
    }
    return *node;
}

RegKey* Walk(RegKey& root, const KeyPath& path) {
    RegKey* key = &root;
    for (const auto& name : path) {
        key = key->Find(name);
        if (!key)
            return nullptr;
    }
    return key;
}

const RegKey* Walk(const RegKey& root, const KeyPath& path) {
    return Walk(const_cast<RegKey&>(root), path);
}

} // namespace platform
