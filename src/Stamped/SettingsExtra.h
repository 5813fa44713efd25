#pragma once
// Stamped fields beyond the six of the settings resource, and the rule for
// adding one. The settings resource keeps the layout that every launcher reads
// (six length-prefixed texts, scrambled); a field added later lives in one
// optional resource beside it, RCDATA "SETTINGS_EXTRA": UTF-8 lines
// "name=value", in name order, each name once. Names are lower-case letters,
// digits and '-'; values are one line of text. A launcher that knows a field
// reads it here and takes its absence as the field's default; an older launcher
// never looks at the resource, so it starts and updates as before. `packsmith
// stamp --extra NAME=VALUE` writes a field, and `packsmith show` prints every
// field, known to it or not.
#include "Platform/ResourceBundle.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stamped {

inline constexpr const char *settings_extra_resource = "SETTINGS_EXTRA";

using SettingsExtra = std::map<std::string, std::string>;

platform::ResourceKey settings_extra_resource_key();

// The fields in `resources`; none when the resource is absent. A line that is
// no "name=value" of a valid name is left out.
SettingsExtra read_settings_extra(const platform::ResourceMap &resources);
// The resource's bytes for `fields`.
std::vector<std::uint8_t> encode_settings_extra(const SettingsExtra &fields);
// Why `name` cannot name a field, or "" when it can.
std::string extra_name_problem(const std::string &name);
// Why `value` cannot be a field's value, or "" when it can.
std::string extra_value_problem(const std::string &value);

}  // namespace stamped
