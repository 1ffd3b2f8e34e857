/*
 * Turns the text of an INF file into sections of lines, in two passes. ParseInfText first strips
 * comments, joins continued lines and splits each logical line into key and fields, which go to
 * the section opened last. Once the whole text is read, it builds a table from the Strings section
 * and replaces %name% in the other sections, so Strings may stand anywhere in the file.
 * InfDocument keeps the sections in a vector and, beside it, a map from name to position, which
 * SectionNamed keeps in step.
 */
#include "platform/setup/inf_text.h"

#include "platform/registry/reg_tree.h"
#include "platform/text_trim.h"

#include <map>

namespace platform {
namespace {

// One line without its comment; tells whether it ends in a continuation backslash.
std::string StripComment(std::string_view line, bool& continues) {
    // The quote state starts afresh on each physical line, so a semicolon counts as text only
    // inside quotes opened on the same line.
    std::string out;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted)
            break;
        out.push_back(c);
    }
    std::string_view trimmed = TrimBlanks(out);
    continues = !quoted && !trimmed.empty() && trimmed.back() == '\\';
    if (continues)
        trimmed.remove_suffix(1);
    return std::string(trimmed);
}

// Splits at a separator outside quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
    // Starts with one part, so empty text gives one empty field and a,,b gives three, the middle
    // one empty.
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(c);
    }
    return parts;
}

// A field as the reader gives it: blanks outside quotes trimmed, quotes removed ("" is a quote).
std::string Unquote(std::string_view raw) {
    raw = TrimBlanks(raw);
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"') {
            // Inside quotes a doubled quote gives one: "a""b" in the file becomes a"b.
            if (quoted && i + 1 < raw.size() && raw[i + 1] == '"') {
                out.push_back('"');
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Replaced text is not scanned again, %% gives a single %, and an unknown name stays with its
// percent signs. A % without a partner ends the loop, and the rest is copied as it stands.
std::string Substitute(const std::string& text,
                       const std::map<std::string, std::string, NoCaseLess>& strings) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find('%', pos);
        if (open == std::string::npos)
            break;
        size_t close = text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        out.append(text, pos, open - pos);
        const std::string name = text.substr(open + 1, close - open - 1);
        if (name.empty()) {
            out.push_back('%');
        } else if (auto it = strings.find(name); it != strings.end()) {
            out += it->second;
        } else {
            out.append(text, open, close - open + 1);
        }
        pos = close + 1;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

} // namespace

std::optional<size_t> InfDocument::IndexOf(std::string_view name) const {
    const auto found = m_index.find(std::string(name));
    if (found == m_index.end())
        return std::nullopt;
    return found->second;
}

const InfSection* InfDocument::Find(std::string_view name) const {
    const auto index = IndexOf(name);
    return index ? &sections[*index] : nullptr;
}

// The returned reference holds until another section is added, since the vector may then move its
// elements.
InfSection& InfDocument::SectionNamed(const std::string& name) {
    // The map stores the position the new section is about to get. For a name already there
    // emplace changes nothing, which merges repeated sections under the first spelling.
    const auto [entry, added] = m_index.emplace(name, sections.size());
    if (added)
        sections.push_back(InfSection{name, {}});
    return sections[entry->second];
}

bool ParseInfText(std::string_view text, InfDocument& document, unsigned& errorLine) {
    document = InfDocument{};
    InfSection* current = nullptr;
    unsigned lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned firstLine = lineNumber + 1;
        std::string logical;
        bool continues = true;
        while (continues && pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos)
                end = text.size();
            logical += StripComment(text.substr(pos, end - pos), continues);
            pos = end + 1;
            ++lineNumber;
        }
        std::string_view line = TrimBlanks(logical);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos || !TrimBlanks(line.substr(close + 1)).empty() ||
                close == 1) {
                errorLine = firstLine;
                return false;
            }
            const std::string name(TrimBlanks(line.substr(1, close - 1)));
            current = &document.SectionNamed(name);
            continue;
        }
        if (!current) {
            errorLine = firstLine;
            return false;
        }
        InfLine entry;
        auto keyAndRest = SplitOutsideQuotes(line, '=');
        std::string_view values = line;
        if (keyAndRest.size() > 1) {
            entry.hasKey = true;
            entry.key = Unquote(keyAndRest[0]);
            // The search starts at the raw length of the key part, so it lands on the first =
            // outside quotes: in a = b=c the key is a and the value keeps b=c.
            values = line.substr(line.find('=', keyAndRest[0].size()) + 1);
        }
        for (const auto& field : SplitOutsideQuotes(values, ','))
            entry.fields.push_back(Unquote(field));
        current->lines.push_back(std::move(entry));
    }
    // A string name given twice keeps its last value.
    std::map<std::string, std::string, NoCaseLess> strings;
    if (const InfSection* section = document.Find("Strings"))
        for (const auto& line : section->lines)
            if (line.hasKey && !line.fields.empty())
                strings[line.key] = line.fields[0];
    for (auto& section : document.sections) {
        if (NoCaseEquals(section.name, "Strings"))
            continue;
        // Substitution follows the split, so a comma in a replaced string does not start a new
        // field.
        for (auto& line : section.lines) {
            line.key = Substitute(line.key, strings);
            for (auto& field : line.fields)
                field = Substitute(field, strings);
        }
    }
    return true;
}

} // namespace platform
