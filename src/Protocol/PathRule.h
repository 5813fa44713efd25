#pragma once
// The one rule for a path of the update list, a name in a batch and a file that
// is published: relative, inside the client folder, and a name that every side
// (a Windows client, a POSIX client, packsmith serve, download.php) reads alike.
#include <string_view>

namespace protocol {

enum class PathProblem {
    none,
    empty,                  // no path at all
    absolute,               // begins with a separator, or a drive ("C:")
    empty_component,        // two separators in a row, or one at the end
    dot_component,          // "." or ".."
    trailing_dot_or_space,  // a component ending in "." or " " (Windows drops them)
    forbidden_character,    // a control character, "*" (separates batch names) or ":"
};

// Components are separated by "\" or "/".
PathProblem path_problem(std::u16string_view path);
PathProblem path_problem_utf8(std::string_view path);
inline bool is_safe_path(std::u16string_view path) { return path_problem(path) == PathProblem::none; }
inline bool is_safe_path_utf8(std::string_view path) { return path_problem_utf8(path) == PathProblem::none; }

// A few words for an operator's error message ("a component ends in a dot or a space").
const char *describe(PathProblem problem);

}  // namespace protocol
