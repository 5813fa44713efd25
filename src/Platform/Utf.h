#pragma once
// Unlimited UTF-8 <-> UTF-16 conversions. Invalid input is replaced by U+FFFD.
#include <string>
#include <string_view>

namespace platform {
std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);
// One UTF-16 unit folded by Unicode simple case folding, the rule every side of
// the update protocol compares names by (surrogate halves are kept as they are).
// The table behind fold_case, for loops that fold many units.
const char16_t *fold_case_table();
inline char16_t fold_case(char16_t unit) { return fold_case_table()[unit]; }
}  // namespace platform
