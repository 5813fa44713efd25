#pragma once
// Code points in and out of UTF-8 and UTF-16, strictly: what one side reads as a
// character every other side must read alike, or names would fold differently.
#include <cstddef>
#include <string>
#include <string_view>

namespace protocol {

struct Utf8Char {
    char32_t code_point = 0;
    std::size_t length = 1;  // bytes taken; 1 for an ill-formed byte
    bool valid = false;      // false: an overlong form, a surrogate, beyond U+10FFFF, a stray or cut byte
};
// The character that begins at `at` (which must be inside `text`).
Utf8Char decode_utf8(std::string_view text, std::size_t at);

struct Utf16Char {
    char32_t code_point = 0;
    std::size_t length = 1;  // units taken: 2 for a surrogate pair
    bool valid = false;      // false: a lone surrogate (then `code_point` is that unit)
};
Utf16Char decode_utf16(std::u16string_view text, std::size_t at);

// What no text shown to a person may carry as it is: C0 and C1 controls, DEL,
// the line and paragraph separators, the marks that reorder text (which can
// make a name read as another), and surrogates (a half that lost its pair).
bool is_unprintable(char32_t code_point);

void append_utf8(std::string &out, char32_t code_point);
void append_utf16(std::u16string &out, char32_t code_point);

}  // namespace protocol
