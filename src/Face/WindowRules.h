#pragma once
// What each window does on the player's behalf, the same for every toolkit:
// the run it starts, the game Start starts, where the link buttons lead and
// where an interface language's font comes from.
#include "ControlTable.h"

#include "Engine/Run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace face {

// The run the window starts, from the stamped settings: at start-up, or a full
// check when the player asks for one. Certificates are always verified.
engine::RunOptions run_options(bool full_check);

// The program Start runs: the stamped path, in the executable's folder.
std::string game_path();
// True when `path` is the running launcher itself, which Start never starts again.
bool is_launcher(const std::string &path);

// The address a link button opens; empty for none. The site's home page
// (ending in "/") is string `home_page_string` of the executable, so an
// operator can point the launcher at another site with packsmith bundle.
inline constexpr std::int32_t home_page_string = 64838;
std::u16string link_address(ControlAction action);

// The bytes of the font resource `name` (a language's entry 0 names it);
// nullptr when the executable has none. Names do not depend on letter case.
const std::vector<std::uint8_t> *font_bytes(const std::u16string &name);

}  // namespace face
