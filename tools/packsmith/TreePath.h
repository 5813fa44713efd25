#pragma once
// Finding a file of an update tree by the name a client asked for.
#include <filesystem>
#include <optional>
#include <string_view>

// `tree` must be canonical. `name` is relative, with '\' or '/' separators.
// Returns nullopt for a name that is unsafe (empty, absolute, a drive letter, an
// empty, "." or ".." component, a NUL byte) or that names no regular file inside
// the tree; a symbolic link that leads out of the tree counts as no file. A
// component that does not exist under its exact name is matched ignoring ASCII
// letter case, as the Windows servers that clients were first used with did.
std::optional<std::filesystem::path> find_in_tree(const std::filesystem::path &tree, std::string_view name);
