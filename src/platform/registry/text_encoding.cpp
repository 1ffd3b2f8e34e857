/*
 * Converts text between UTF-8 and Windows-1252, and checks, repairs, escapes or splits text that
 * may be malformed UTF-8. NextChar is the one decoder: the functions that read UTF-8 walk the text
 * with an index that it moves past a whole character on success and leaves alone on failure.
 * Callers then either reject the text or deal with that single byte and step over it themselves,
 * without which their loops would not end.
 */
#include "platform/registry/text_encoding.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

// The characters of bytes 0x80-0x9F; the rest of the code page is Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CharOfByte(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char32_t(byte);
}

// The inverse of CharOfByte. U+20AC is found at index 0 and gives 0x80, while U+0080 is in neither
// range nor table and has no byte.
std::optional<unsigned char> ByteOfChar(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Holds for characters up to U+FFFF, which is enough for CharOfByte, whose highest is U+2122.
// U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one character at text[i], advancing i; nothing for a malformed or overlong sequence,
// a surrogate or a code point beyond Unicode.
std::optional<char32_t> NextChar(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // Tested before the loop reads ahead, so a sequence cut off by the end of the text is refused,
    // not read past it.
    if (i + length > text.size())
        return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length: the lowest code point that needs that many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused.
    constexpr std::array<char32_t, 5> kLowest = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLowest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    i += length;
    return c;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (!NextChar(text, i))
            return false;
    return true;
}

std::string RepairedUtf8(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    // One mark for each bad byte: a text ending in the cut-off E2 82 gets two.
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        if (NextChar(text, i))
            repaired.append(text.substr(start, i - start));
        else
            repaired += "\xEF\xBF\xBD", ++i;
    }
    return repaired;
}

std::string EscapedName(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const size_t start = i;
        // Escaping the backslash too keeps names distinct: the byte FF becomes \xff, the four
        // characters \xff become \x5cxff.
        if (name[i] != '\\' && NextChar(name, i)) {
            escaped.append(name.substr(start, i - start));
            continue;
        }
        char byte[5];
        std::snprintf(byte, sizeof byte, "\\x%02x", static_cast<unsigned char>(name[start]));
        escaped += byte;
        i = start + 1;
    }
    return escaped;
}

std::u32string Utf8Characters(std::string_view text) {
    std::u32string characters;
    characters.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = NextChar(text, i);
        // The index steps here only when decoding failed. A lone E9 and the valid C3 A9 both give
        // U+00E9.
        characters.push_back(c ? *c : char32_t(static_cast<unsigned char>(text[i++])));
    }
    return characters;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text)
        AppendUtf8(out, CharOfByte(static_cast<unsigned char>(byte)));
    return out;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = NextChar(text, i);
        const auto byte = c ? ByteOfChar(*c) : std::nullopt;
        if (!byte)
            return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

} // namespace platform
