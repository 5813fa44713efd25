#pragma once
// The resources packsmith stamps beside the settings are text, one item a line.
#include "Platform/ResourceBundle.h"

#include <optional>
#include <string_view>
#include <vector>

namespace stamped {

// The lines of resource `key` (LF-separated; empty ones left out), viewing the
// map's bytes; nullopt when there is no such resource.
std::optional<std::vector<std::string_view>> resource_lines(const platform::ResourceMap &resources,
                                                            const platform::ResourceKey &key);

}  // namespace stamped
