#pragma once
// Names of the client folder and of the update tree compare without regard to
// letter case, by Unicode simple case folding (CaseFolding.txt, statuses C and S).
// The table is generated (scripts/gen-casefold) and server/download.php carries
// the same table, so the launcher, packsmith and every server find the same file.
#include <string>
#include <string_view>

namespace protocol {

// Simple case folding of one code point.
char32_t fold_case(char32_t c);
// The folding of every BMP code point, indexed by UTF-16 unit (a surrogate maps
// to itself), for loops that fold many units.
const char16_t *fold_case_bmp_table();

// The names folded code point by code point (ill-formed sequences pass unchanged).
std::u16string fold_case(std::u16string_view name);
std::string fold_case_utf8(std::string_view name);

// Orders names by their folded code points; 0 when they name the same file.
int compare_ignoring_case(std::u16string_view a, std::u16string_view b);
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);
bool equal_ignoring_case_utf8(std::string_view a, std::string_view b);

}  // namespace protocol
