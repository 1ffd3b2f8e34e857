#include "framework/core/list_order.h"

#include "platform/registry/text_encoding.h"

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

std::wstring FoldedWide(const std::string& text) {
    std::wstring wide;
    for (const char32_t c : platform::Utf8Characters(text))
        wide.push_back(
            static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), ListLocales().ctype)));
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
