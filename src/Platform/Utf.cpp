#include "Utf.h"

#include <array>
#include <locale>

namespace platform {

namespace {
constexpr char32_t replacement = 0xFFFD;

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
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}
}  // namespace

std::u16string to_utf16(std::string_view in) {
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    std::u16string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char lead = static_cast<unsigned char>(in[i]);
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        bool ok = extra >= 0 && i + extra < in.size();
        char32_t cp = ok ? (extra == 0 ? lead : (lead & (0x3F >> extra))) : 0;
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(in[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            append_utf16(out, replacement);
            ++i;
            continue;
        }
        append_utf16(out, cp);
        i += extra + 1;
    }
    return out;
}

std::string to_utf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t u = in[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

namespace {
// Names are compared many times per run (the file set, the folder listings), so
// the letter case of every unit is worked out once. The process never calls
// setlocale, so the table comes from a UTF-8 locale object, not from towlower.
std::array<char16_t, 65536> make_fold_table() {
    std::locale locale = std::locale::classic();
    try {
        locale = std::locale("C.UTF-8");
    } catch (...) {
    }
    const auto &ctype = std::use_facet<std::ctype<wchar_t>>(locale);
    std::array<char16_t, 65536> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        wchar_t lower = surrogate ? static_cast<wchar_t>(c) : ctype.tolower(static_cast<wchar_t>(c));
        table[c] = lower < 0x10000 ? static_cast<char16_t>(lower) : static_cast<char16_t>(c);
    }
    return table;
}
}  // namespace

const char16_t *fold_case_table() {
    static const std::array<char16_t, 65536> table = make_fold_table();
    return table.data();
}

}  // namespace platform
