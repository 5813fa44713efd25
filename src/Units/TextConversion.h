#pragma once
// The text conversions between the update list (UTF-8) and the rest of the
// system (UTF-16), bounded as the player's messages and paths need them.
#include "Engine/Notice.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The conversions keep at most 4095 units; a longer text is cut at a character
// boundary (`cut` says so), and the player is to be given too_long_warning.
inline constexpr std::size_t max_converted_units = 4095;
std::u16string utf8_to_utf16(std::string_view text, bool *cut = nullptr);
std::string utf16_to_utf8(std::u16string_view text, bool *cut = nullptr);
Notice too_long_warning(const std::u16string &original);

}  // namespace engine
