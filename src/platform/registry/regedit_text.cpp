#include "platform/registry/regedit_text.h"

#include "platform/registry/registry_types.h"
#include "platform/text_trim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr size_t kHexBytesPerLine = 24;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes what a reading hands it and keeps nothing: a hive's first pass only checks its values.
struct Discarded {
    void clear() {}
    void append(const char*, size_t) {}
    template <class T> void push_back(T) {}
    void reserve(size_t) {}
};

void AssignText(std::vector<BYTE>& data, const std::string& text) {
    data.reserve(text.size() + 1);
    data.assign(text.begin(), text.end());
    data.push_back(0);
}
void AssignText(Discarded&, const Discarded&) {}

// Reads a quoted text at the start of s, with the escapes \\ and \". Leaves s after it.
template <class Text> bool ReadQuoted(std::string_view& s, Text& out) {
    if (s.empty() || s.front() != '"')
        return false;
    out.clear();
    // Copied a run at a time: most texts hold no escape at all.
    size_t run = 1;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '"' && c != '\\')
            continue;
        out.append(s.data() + run, i - run);
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
            return false;
        out.push_back(s[++i]);
        run = i + 1;
    }
    return false;
}

template <class Bytes> bool ParseHexBytes(std::string_view s, Bytes& out) {
    s = TrimBlanks(s);
    if (s.empty())
        return true;
    while (true) {
        std::string_view item = TrimBlanks(s.substr(0, s.find(',')));
        if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0)
            return false;
        out.push_back(static_cast<BYTE>(HexDigit(item[0]) * 16 + HexDigit(item[1])));
        size_t comma = s.find(',');
        if (comma == std::string_view::npos)
            return true;
        s.remove_prefix(comma + 1);
    }
}

// Reads a REGEDIT4 text: a hive file, whose keys all lie below one root, or a file to import,
// whose sections may also delete keys and values and lie below any root the machine has.
class Parser {
public:
    // A hive file's parser. Its keys' values are checked and left in the text they share, to be
    // parsed when first asked for.
    Parser(std::shared_ptr<const std::string> text, std::string_view rootName,
           const std::string& fileName)
        : m_text(*text), m_rootName(rootName), m_fileName(fileName), m_owned(std::move(text)) {}
    // A parser of value lines checked before, for key (none for a look at one value).
    Parser(std::string_view lines, RegKey* key)
        : m_text(lines), m_fileName(kNoFile), m_current(key) {}
    // An import's parser: changes receives each section, in file order.
    Parser(std::string_view text, const std::string& fileName,
           std::vector<RegeditKeyChange>& changes)
        : m_text(text), m_fileName(fileName), m_changes(&changes) {}

    std::unique_ptr<RegKey> Run(std::string& error) {
        auto root = std::make_unique<RegKey>();
        root->name = std::string(m_rootName);
        bool inKey = false;
        bool sawHeader = false;
        std::string_view view;
        while (NextLogicalLine(view)) {
            if (view.empty() || view.front() == ';')
                continue;
            if (!sawHeader) {
                if (view != kHeader)
                    return Fail(error, "the file does not begin with REGEDIT4");
                sawHeader = true;
                continue;
            }
            if (view.front() == '[') {
                LeavePendingValues();
                inKey = ParseKeyLine(view, *root);
                if (!inKey)
                    return Fail(error, m_problem);
                continue;
            }
            if (!inKey)
                return Fail(error, "a value stands before any key");
            if (!(m_owned ? CheckValueLine(view) : ParseValueLine(view)))
                return Fail(error, m_problem);
        }
        if (!sawHeader && !m_text.empty() && !TrimBlanks(m_text).empty())
            return Fail(error, "the file does not begin with REGEDIT4");
        LeavePendingValues();
        return root;
    }

    // Reads into found the last of the lines checked before that sets wanted; false when none
    // does. The lines are only glanced at, for their names, and the one that sets the value is
    // read whole. A line that goes on (a hex list) is followed by lines that only go on with it.
    bool FindCheckedValue(std::string_view wanted, RegValue& found) {
        const bool plain = wanted.find_first_of("\"\\") == wanted.npos;
        size_t setAt = std::string_view::npos;
        bool goesOn = false;
        while (m_pos < m_text.size()) {
            const size_t lineAt = m_pos;
            const std::string_view line = NextPhysicalLine();
            if (goesOn) {
                goesOn = !line.empty() && line.back() == '\\';
                continue;
            }
            if (line.empty() || line.front() == ';')
                continue;
            goesOn = line.back() == '\\' && IsHexValue(line);
            if (SetsValue(line, wanted, plain))
                setAt = lineAt;
        }
        if (setAt == std::string_view::npos)
            return false;
        // The line that sets it, joined with the lines it goes on to.
        m_pos = setAt;
        std::string_view line;
        NextLogicalLine(line);
        found.name.clear();
        found.data.clear();
        bool deletion = false;
        ReadValue(line, found.name, m_quoted, found.type, found.data, deletion);
        return true;
    }

    // Whether a value line checked before sets wanted; plain when wanted holds no quote or
    // backslash, as most names.
    bool SetsValue(std::string_view line, std::string_view wanted, bool plain) {
        if (line.front() == '@')
            return wanted.empty();
        // A name without quote or backslash is written as it is, so a line sets it only when
        // the name's letters stand right after the opening quote, and the closing one after them.
        if (plain)
            return line.size() > wanted.size() + 1 && line[wanted.size() + 1] == '"' &&
                   NoCaseEquals(line.substr(1, wanted.size()), wanted);
        ReadQuoted(line, m_quoted);
        return NoCaseEquals(m_quoted, wanted);
    }

    // Sets the values of lines checked before on the parser's key.
    void SetCheckedValues() {
        std::string_view line;
        while (NextLogicalLine(line)) {
            if (!line.empty() && line.front() != ';')
                ParseValueLine(line);
        }
    }

private:
    std::unique_ptr<RegKey> Fail(std::string& error, const std::string& what) {
        error = m_fileName + ":" + std::to_string(m_lineStart) + ": " + what;
        return nullptr;
    }

    // One line without its blanks, joined with its continuation lines (a hex list ending in a
    // backslash). A line that goes on is joined in m_joined; any other is read in place.
    bool NextLogicalLine(std::string_view& out) {
        if (m_pos >= m_text.size())
            return false;
        m_lineStart = m_lineNumber + 1;
        out = NextPhysicalLine();
        if (out.empty() || out.back() != '\\' || !IsHexValue(out))
            return true;
        m_joined.assign(out.substr(0, out.size() - 1));
        while (m_pos < m_text.size()) {
            m_joined.append(NextPhysicalLine());
            if (m_joined.empty() || m_joined.back() != '\\' || !IsHexValue(m_joined))
                break;
            m_joined.pop_back();
        }
        out = m_joined; // also where the file ended on a continued line
        return true;
    }

    // The next line of the text, without its blanks.
    std::string_view NextPhysicalLine() {
        const char* begin = m_text.data() + m_pos;
        const size_t rest = m_text.size() - m_pos;
        const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', rest));
        const size_t length = newline ? static_cast<size_t>(newline - begin) : rest;
        m_pos += length + 1;
        ++m_lineNumber;
        return TrimBlanks(std::string_view(begin, length));
    }

    static bool IsHexValue(std::string_view line) {
        size_t at = line.rfind("=hex");
        return at != std::string_view::npos && line.find('"', at) == std::string_view::npos;
    }

    // The root a key line names: the hive's, or for an import one the machine has.
    bool TakeRoot(std::string_view& name) {
        const std::string_view root = name.substr(0, name.find('\\'));
        if (!m_changes) {
            if (root != m_rootName && !NoCaseEquals(root, m_rootName)) {
                m_problem = "the key does not lie below " + std::string(m_rootName);
                return false;
            }
        } else {
            auto known = std::find_if(std::begin(kImportRoots), std::end(kImportRoots),
                                      [&](const char* r) { return NoCaseEquals(root, r); });
            if (known == std::end(kImportRoots)) {
                m_problem = std::string(root) +
                            " is not a root of the machine folder (it has HKEY_LOCAL_MACHINE "
                            "and HKEY_CURRENT_USER)";
                return false;
            }
            m_changes->push_back(RegeditKeyChange{*known, {}, false, {}});
        }
        name.remove_prefix(root.size());
        return true;
    }

    bool ParseKeyLine(std::string_view view, RegKey& root) {
        if (view.back() != ']') {
            m_problem = "a key line does not end with ]";
            return false;
        }
        std::string_view name = view.substr(1, view.size() - 2);
        const bool deletion = !name.empty() && name.front() == '-';
        if (deletion && !m_changes) {
            m_problem = "key deletions are not kept in a hive";
            return false;
        }
        if (deletion)
            name.remove_prefix(1);
        if (!TakeRoot(name))
            return false;
        std::string_view rest = name;
        if (!rest.empty())
            rest.remove_prefix(1);
        if (!m_changes)
            return EnterHiveKey(rest, root);
        KeyPath path;
        std::string why = "the key name is not valid";
        if (!SplitKeyPath(rest, path, &why) || (!rest.empty() && path.empty())) {
            m_problem = why;
            return false;
        }
        if (deletion && path.empty()) {
            m_problem = "a whole root is not deleted";
            return false;
        }
        m_changes->back().path = std::move(path);
        m_changes->back().deleteKey = deletion;
        return true;
    }

    // A hive lists each key right before its subkeys, so a key line shares most of its path with
    // the one before: only the rest is split and looked up, from where the last one ended.
    bool EnterHiveKey(std::string_view path, RegKey& root) {
        const bool named = !path.empty();
        while (!path.empty() && path.back() == '\\')
            path.remove_suffix(1);
        if (named && path.empty()) {
            m_problem = "the key name is not valid";
            return false;
        }
        if (m_chain.empty())
            m_chain.push_back(&root);
        // The most names the path shares with the last one: tried from the whole last path up,
        // a name at a time, as a key mostly follows its parent or a key a few names above it.
        const std::string_view last = m_lastKey;
        size_t shared = 0, at = 0;
        for (size_t names = m_chain.size() - 1, end = last.size(); names > 0; --names) {
            if (path.size() >= end && path.compare(0, end, last, 0, end) == 0 &&
                (path.size() == end || path[end] == '\\')) {
                shared = names;
                at = path.size() == end ? end : end + 1;
                break;
            }
            end = last.rfind('\\', end - 1); // the last name of the prefix dropped
            if (end == last.npos)
                break;
        }
        m_chain.resize(shared + 1);
        if (!ForEachKeyName(
                path.substr(at),
                [&](std::string_view name) { m_chain.push_back(&m_chain.back()->Create(name)); },
                &m_problem, shared))
            return false;
        m_current = m_chain.back();
        m_lastKey.assign(path);
        return true;
    }

    // Reads a value line into name, type and data; a first pass hands sinks that keep nothing.
    // Says what is wrong in m_problem. A deletion ("name"=-) reads no type or data.
    template <class Text, class Bytes>
    bool ReadValue(std::string_view view, Text& name, Text& quoted, DWORD& type, Bytes& data,
                   bool& deletion) {
        if (view.front() == '@') {
            view.remove_prefix(1);
        } else if (!ReadQuoted(view, name)) {
            m_problem = "a value name is not a quoted text";
            return false;
        }
        view = TrimBlanks(view);
        if (view.empty() || view.front() != '=') {
            m_problem = "a value name is not followed by =";
            return false;
        }
        view = TrimBlanks(view.substr(1));
        deletion = view == "-";
        if (deletion)
            return true;
        type = REG_SZ;
        if (!view.empty() && view.front() == '"') {
            if (!ReadQuoted(view, quoted) || !TrimBlanks(view).empty()) {
                m_problem = "a text value is not closed by a quote";
                return false;
            }
            AssignText(data, quoted);
        } else if (view.substr(0, 6) == "dword:") {
            std::string_view digits = view.substr(6);
            if (digits.empty() || digits.size() > 8) {
                m_problem = "a dword value needs one to eight hex digits";
                return false;
            }
            DWORD number = 0;
            for (char c : digits) {
                if (HexDigit(c) < 0) {
                    m_problem = "a dword value needs one to eight hex digits";
                    return false;
                }
                number = number * 16 + static_cast<DWORD>(HexDigit(c));
            }
            type = REG_DWORD;
            for (int i = 0; i < 4; ++i)
                data.push_back(static_cast<BYTE>(number >> (8 * i)));
        } else if (view.substr(0, 3) == "hex") {
            view.remove_prefix(3);
            type = REG_BINARY;
            if (!view.empty() && view.front() == '(') {
                size_t close = view.find(')');
                if (close == std::string_view::npos || close < 2 || close > 9) {
                    m_problem = "a hex value type is not written as hex(N)";
                    return false;
                }
                type = 0;
                for (char c : view.substr(1, close - 1)) {
                    if (HexDigit(c) < 0) {
                        m_problem = "a hex value type is not written as hex(N)";
                        return false;
                    }
                    type = type * 16 + static_cast<DWORD>(HexDigit(c));
                }
                view.remove_prefix(close + 1);
            }
            if (view.empty() || view.front() != ':' || !ParseHexBytes(view.substr(1), data)) {
                m_problem = "a hex value is not a list of two-digit hex bytes";
                return false;
            }
        } else {
            m_problem = "the value's data is neither text, dword nor hex";
            return false;
        }
        return true;
    }

    bool ParseValueLine(std::string_view view) {
        if (m_changes && m_changes->back().deleteKey) {
            m_problem = "a deleted key holds no values";
            return false;
        }
        std::string name;
        DWORD type = REG_SZ;
        std::vector<BYTE> data;
        bool deletion = false;
        if (!ReadValue(view, name, m_quoted, type, data, deletion))
            return false;
        if (deletion && !m_changes) {
            m_problem = "value deletions are not kept in a hive";
            return false;
        }
        if (deletion)
            m_changes->back().values.push_back({name, REG_SZ, {}, true});
        else if (m_changes)
            m_changes->back().values.push_back({name, type, std::move(data), false});
        else
            m_current->SetValue(name, type, std::move(data));
        return true;
    }

    // A hive's value line on the first pass: checked, and left in the text for its key.
    bool CheckValueLine(std::string_view view) {
        Discarded name, quoted, data;
        DWORD type = REG_SZ;
        bool deletion = false;
        if (!IsPlainTextValueLine(view) && !ReadValue(view, name, quoted, type, data, deletion))
            return false;
        if (deletion) {
            m_problem = "value deletions are not kept in a hive";
            return false;
        }
        m_pendingEnd = std::min(m_pos, m_text.size());
        return true;
    }

    // Most of a hive's lines set a text, with no escape and no blank ("name"="text"): those are
    // seen to be sound at a glance, and any other line takes the whole reading.
    static bool IsPlainTextValueLine(std::string_view line) {
        // One pass: the name up to the first quote, then =", then a text up to the line's last
        // character, its closing quote; no backslash anywhere, no quote inside the text.
        const size_t size = line.size();
        if (size < 5 || line[0] != '"' || line[size - 1] != '"')
            return false;
        size_t i = 1;
        while (i < size && line[i] != '"' && line[i] != '\\')
            ++i;
        if (i + 3 > size - 1 || line[i] != '"' || line[i + 1] != '=' || line[i + 2] != '"')
            return false;
        for (i += 3; i < size - 1; ++i)
            if (line[i] == '"' || line[i] == '\\')
                return false;
        return true;
    }

    // The values read since the last key line go to that key, still as text.
    void LeavePendingValues() {
        if (m_owned && m_current && m_pendingEnd > m_pendingBegin)
            m_current->SetPendingValues(m_owned, m_pendingBegin, m_pendingEnd);
        m_pendingBegin = m_pendingEnd = std::min(m_pos, m_text.size());
    }

    static constexpr const char* kImportRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

    static inline const std::string kNoFile;

    std::string_view m_text;
    std::string_view m_rootName;
    const std::string& m_fileName;
    std::shared_ptr<const std::string> m_owned; // a hive's text, which its keys' values stay in
    size_t m_pendingBegin = 0;                  // where the current key's value lines begin
    size_t m_pendingEnd = 0;                    // and end
    std::vector<RegeditKeyChange>* m_changes = nullptr;
    RegKey* m_current = nullptr;
    // The last key line's path below the root, and the keys along it (the root first).
    std::string m_lastKey;
    std::vector<RegKey*> m_chain;
    std::string m_quoted; // a text value's characters, kept between lines for its capacity
    std::string m_joined; // a line joined with the lines it goes on to
    size_t m_pos = 0;
    size_t m_lineNumber = 0;
    size_t m_lineStart = 0;
    std::string m_problem;
};

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

bool IsPlainText(const std::vector<BYTE>& data) {
    if (data.empty() || data.back() != 0)
        return false;
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0 || data[i] == '\n' || data[i] == '\r')
            return false;
    return true;
}

void AppendValue(std::string& out, const RegValue& value) {
    if (value.name.empty())
        out.push_back('@');
    else
        AppendQuoted(out, value.name);
    out.push_back('=');
    char buffer[16];
    if (value.type == REG_SZ && IsPlainText(value.data)) {
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                           value.data.size() - 1));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                       (static_cast<DWORD>(value.data[3]) << 24);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(number));
        out += buffer;
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(value.type));
            out += buffer;
        }
        for (size_t i = 0; i < value.data.size(); ++i) {
            std::snprintf(buffer, sizeof buffer, "%02x", value.data[i]);
            out += buffer;
            if (i + 1 < value.data.size()) {
                out.push_back(',');
                if ((i + 1) % kHexBytesPerLine == 0)
                    out += "\\\n  ";
            }
        }
    }
    out.push_back('\n');
}

} // namespace

std::unique_ptr<RegKey> ParseRegeditText(std::string text, std::string_view rootName,
                                         const std::string& fileName, std::string& error) {
    return Parser(std::make_shared<const std::string>(std::move(text)), rootName, fileName)
        .Run(error);
}

void ParseCheckedValueLines(std::string_view lines, RegKey& key) {
    Parser(lines, &key).SetCheckedValues();
}

bool FindCheckedValueLine(std::string_view lines, std::string_view name, RegValue& found) {
    return Parser(lines, nullptr).FindCheckedValue(name, found);
}

bool ParseRegeditChanges(std::string_view text, const std::string& fileName,
                         std::vector<RegeditKeyChange>& changes, std::string& error) {
    changes.clear();
    return Parser(text, fileName, changes).Run(error) != nullptr;
}

void AppendRegeditKey(std::string& out, const RegKey& key, const std::string& keyPath) {
    out += "[" + keyPath + "]\n";
    for (const auto& value : key.Values())
        AppendValue(out, value);
    out.push_back('\n');
    for (const auto& [name, sub] : key.subkeys)
        AppendRegeditKey(out, *sub, keyPath + "\\" + sub->name);
}

std::string FormatRegeditText(const RegKey& root, const std::string& rootName) {
    std::string out(kHeader);
    out += "\n\n";
    AppendRegeditKey(out, root, rootName);
    return out;
}

} // namespace platform
