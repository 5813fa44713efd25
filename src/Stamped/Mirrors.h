#pragma once
// The addresses of servers that hold the same tree as the base address: the
// launcher turns to them, in order, when the one it asked fails. They are the
// extra field "mirrors", the addresses separated by single spaces (an address
// holds no space), so that the settings resource keeps its single base address
// for every tool and launcher that knows only that.
#include "SettingsExtra.h"

#include <string>
#include <vector>

namespace stamped {

inline constexpr const char *mirrors_field = "mirrors";

// The stamped mirrors, in order; none when the field is absent.
std::vector<std::string> stamped_mirrors(const SettingsExtra &fields);
// The field's value for `addresses`; empty for none.
std::string mirrors_value(const std::vector<std::string> &addresses);

}  // namespace stamped
