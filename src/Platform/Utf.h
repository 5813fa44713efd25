#pragma once
// Unlimited UTF-8 <-> UTF-16 conversions. Invalid input is replaced by U+FFFD.
#include <string>
#include <string_view>

namespace platform {
std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);
}  // namespace platform
