#include "framework/list_order.h"

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace framework {
namespace {

// Collation follows the user's LC_COLLATE; case folding is Unicode's whatever the user's
// character set, so that "É" and "é" compare alike even under the C locale.
struct Locales {
    locale_t collate;
    locale_t ctype;
};

const Locales& ListLocales() {
    static const Locales locales = [] {
        locale_t collate = newlocale(LC_COLLATE_MASK, "", locale_t{});
        if (!collate)
            collate = newlocale(LC_COLLATE_MASK, "C", locale_t{});
        locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (!ctype)
            ctype = newlocale(LC_CTYPE_MASK, "C", locale_t{});
        return Locales{collate, ctype};
    }();
    return locales;
}

// One character of UTF-8 text, or the lone byte when the sequence is not UTF-8.
char32_t NextCharacter(const std::string& text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                          : (lead >> 3) == 0x1E  ? 4 : 0;
    if (length <= 1 || at + length > text.size()) {
        ++at;
        return lead;
    }
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return lead;
        }
        value = (value << 6) | (next & 0x3F);
    }
    at += length;
    return value;
}

std::wstring FoldedWide(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (size_t at = 0; at < text.size();)
        wide.push_back(static_cast<wchar_t>(
            towlower_l(static_cast<wint_t>(NextCharacter(text, at)), ListLocales().ctype)));
    return wide;
}

} // namespace

int CompareListText(const std::string& a, const std::string& b) {
    return wcscoll_l(FoldedWide(a).c_str(), FoldedWide(b).c_str(), ListLocales().collate);
}

void SortLikeListBox(std::vector<std::string>& texts) {
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return CompareListText(a, b) < 0;
    });
}

} // namespace framework
