#pragma once
// Unlimited UTF-8 <-> UTF-16 conversions. Invalid input is replaced by U+FFFD.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {
std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);
// A UTF-8 path as the standard library's file functions take it, and back. On
// Windows a path made from a plain std::string is read in the ANSI code page,
// which holds few of the letters a player's folder may have.
std::filesystem::path file_path(std::string_view utf8);
std::string utf8_of(const std::filesystem::path &path);
// One UTF-16 unit folded by Unicode simple case folding, the rule every side of
// the update protocol compares names by (surrogate halves are kept as they are).
// The table behind fold_case, for loops that fold many units.
const char16_t *fold_case_table();
inline char16_t fold_case(char16_t unit) { return fold_case_table()[unit]; }
}  // namespace platform
