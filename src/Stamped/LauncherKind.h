#pragma once
// Which program an executable is: the launcher window or launcher-cli. The build
// records it in the executable's resources, so that a launcher can tell whether
// a downloaded replacement is one of its own kind, and packsmith can tell an
// operator that the file given as the launcher is not one.
#include "Platform/ResourceBundle.h"

#include <string>

namespace stamped {

enum class LauncherKind { None, Window, Cli };

// The resource that records it: RCDATA by this name, holding kind_name().
inline constexpr const char *launcher_kind_resource = "LAUNCHER_KIND";

// "window" or "cli" (empty for None): the resource's text and packsmith's word.
const char *kind_name(LauncherKind kind);
LauncherKind kind_from_name(const std::string &name);
// For messages: "the launcher window", "launcher-cli", "not a launcher".
const char *kind_description(LauncherKind kind);

LauncherKind launcher_kind(const platform::ResourceMap &resources);
// The running executable's own kind.
LauncherKind own_launcher_kind();
// Has settings that packsmith stamp wrote (with or without an address).
bool is_stamped(const platform::ResourceMap &resources);

}  // namespace stamped
