// The text of an INF file: sections of `key = field, field` lines, quotes, `;` comments, `\`
// continuations and `%strkey%` from [Strings]; section and key names compare without case.
#pragma once

#include "platform/registry/reg_tree.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct InfLine {
    bool hasKey = false;
    std::string key;
    std::vector<std::string> fields;
};

struct InfSection {
    std::string name;
    std::vector<InfLine> lines;
};

struct InfDocument {
    std::vector<InfSection> sections; // sections of the same name are merged, in file order
    const InfSection* Find(std::string_view name) const;
    // The section's place in sections, found without a walk of them all.
    std::optional<size_t> IndexOf(std::string_view name) const;
    // The section of that name, added at the end when there is none.
    InfSection& SectionNamed(const std::string& name);

private:
    std::map<std::string, size_t, NoCaseLess> m_index;
};

// Parses an INF text. On failure returns false with the (1-based) line that is wrong.
bool ParseInfText(std::string_view text, InfDocument& document, unsigned& errorLine);

} // namespace platform
