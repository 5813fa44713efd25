/*
 * Converts between code points and UTF-8 or UTF-16. The decoders read one character at an index
 * and report its length and validity, the appenders encode one code point, and is_unprintable
 * flags controls and reordering marks.
 */
#include "Protocol/Unicode.h"

namespace protocol {

Utf8Char decode_utf8(std::string_view text, std::size_t at) {
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(text[at]);
    // Continuation bytes expected from the lead's high bits: 0xxxxxxx gives 0, 110xxxxx 1,
    // 1110xxxx 2, 11110xxx 3. A continuation byte or F8–FF as lead gives -1.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    Utf8Char c;
    c.code_point = lead;
    // Failure keeps the lead as code_point with length 1. The last byte at + extra must lie inside
    // text, so a sequence cut off at the end fails.
    if (extra < 0 || at + extra >= text.size()) return c;
    char32_t cp = extra == 0 ? lead : (lead & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms fail here: C0 80 decodes to 0, below minimum[1] = 0x80.
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return c;
    return {cp, static_cast<std::size_t>(extra) + 1, true};
}

Utf16Char decode_utf16(std::u16string_view text, std::size_t at) {
    const char32_t unit = text[at];
    if (unit < 0xD800 || unit > 0xDFFF) return {unit, 1, true};
    // A high surrogate followed by a low one: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF)
        return {0x10000 + ((unit - 0xD800) << 10) + (text[at + 1] - 0xDC00), 2, true};
    return {unit, 1, false};
}

bool is_unprintable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xD800 && c <= 0xDFFF);
}

void append_utf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_utf16(std::u16string &out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // This is the inverse of the pair decoding: 0x1F600 - 0x10000 = 0xF600 splits into D83D
        // and DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

}  // namespace protocol
