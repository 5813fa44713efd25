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
    // Only where files are Windows files (the Windows launcher, and what
    // packsmith publishes, since players are on Windows):
    device_name,            // CON, PRN, AUX, NUL, COM1-9, LPT1-9 ... with any extension
    forbidden_on_windows,   // one of < > " | ?
};

// Components are separated by "\" or "/".
PathProblem path_problem(std::u16string_view path);
PathProblem path_problem_utf8(std::string_view path);
inline bool is_safe_path(std::u16string_view path) { return path_problem(path) == PathProblem::none; }
inline bool is_safe_path_utf8(std::string_view path) { return path_problem_utf8(path) == PathProblem::none; }

// The names Windows cannot create (a device name, or a character its file
// systems refuse), checked after path_problem: none when Windows can hold the path.
PathProblem windows_name_problem(std::u16string_view path);
PathProblem windows_name_problem_utf8(std::string_view path);
// path_problem, then windows_name_problem.
PathProblem windows_path_problem_utf8(std::string_view path);

// A few words for an operator's error message ("a component ends in a dot or a space").
const char *describe(PathProblem problem);

}  // namespace protocol
