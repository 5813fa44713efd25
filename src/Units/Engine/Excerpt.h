#pragma once
// What a server sent in place of data, made fit to show the player: a short,
// printable excerpt of text (an error page's title rather than its markup);
// nothing at all of binary data.
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::size_t excerpt_limit = 160;

std::u16string server_excerpt(std::string_view answer);

}  // namespace engine
