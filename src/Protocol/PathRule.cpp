/*
 * Checks a path against the portable rule and, separately, against what Windows can create, for
 * both UTF-16 and UTF-8 text. Every check is a template over the character type. problem_of
 * refuses an empty or absolute path, then walks the components split at either separator and hands
 * each one to component_problem. windows_problem_of scans for characters Windows refuses, then
 * tests each component with is_device_name. windows_path_problem_utf8 chains the two checks, and
 * describe turns a result into words for an operator.
 */
#include "Protocol/PathRule.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace protocol {

namespace {

template <typename Char>
bool is_separator(Char c) {
    return c == '\\' || c == '/';
}

template <typename Char>
bool is_forbidden(Char c) {
    const auto unit = static_cast<std::make_unsigned_t<Char>>(c);  // UTF-8 bytes above 0x7F are letters
    return unit < 0x20 || unit == 0x7F || unit == '*' || unit == ':';
}

template <typename Char>
PathProblem component_problem(std::basic_string_view<Char> component) {
    if (component.empty()) return PathProblem::empty_component;
    // Only "." and ".." are dot components; "..." gets past this test and is reported as
    // trailing_dot_or_space.
    if (component.size() <= 2 && component.find_first_not_of(Char('.')) == component.npos)
        return PathProblem::dot_component;
    for (Char c : component)
        if (is_forbidden(c)) return PathProblem::forbidden_character;
    if (component.back() == '.' || component.back() == ' ') return PathProblem::trailing_dot_or_space;
    return PathProblem::none;
}

// Every character the rule looks at is ASCII, so UTF-8 bytes and UTF-16 units
// go through the same steps.
template <typename Char>
PathProblem problem_of(std::basic_string_view<Char> path) {
    if (path.empty()) return PathProblem::empty;
    // A drive is an ASCII letter followed by ":". So "C:x" is absolute, while "1:x" gets through
    // here and fails later as forbidden_character.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (is_separator(path[0]) || drive) return PathProblem::absolute;
    // For "a/b" the first pass checks "a" and stops at the separator at 1; the second checks "b"
    // and stops at the path's end. For "a/" the last component is empty, so the result is
    // empty_component.
    for (std::size_t start = 0;;) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        if (PathProblem problem = component_problem(path.substr(start, end - start)); problem != PathProblem::none)
            return problem;
        if (end == path.size()) return PathProblem::none;
        start = end + 1;
    }
}

// Windows opens the device, not a file, under these names whatever the letter
// case, extension or spaces before the extension; "COM\u00B9" and the like are
// devices too.
template <typename Char>
bool is_device_name(std::basic_string_view<Char> component) {
    // The base is the text before the first dot with trailing spaces dropped, so "con .txt" and
    // "Nul" both count as device names.
    std::basic_string_view<Char> base = component.substr(0, component.find(Char('.')));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string name;  // upper-case ASCII, the superscript digits as '1' to '3'
    for (std::size_t i = 0; i < base.size(); ++i) {
        auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(base[i]));
        // In UTF-8 the only non-ASCII accepted is a two-byte sequence that starts with 0xC2. Its
        // second byte is then compared like a UTF-16 unit, so C2 B9 becomes '1'.
        if (sizeof(Char) == 1 && unit >= 0x80) {
            if (unit != 0xC2 || i + 1 == base.size()) return false;
            unit = static_cast<unsigned char>(base[++i]);  // U+0080 to U+00BF in UTF-8
        }
        if (unit == 0xB9 || unit == 0xB2 || unit == 0xB3) {
            name += unit == 0xB9 ? '1' : unit == 0xB2 ? '2' : '3';
            continue;
        }
        // Any other non-ASCII unit means the name is not a device.
        if (unit >= 0x80) return false;
        name += static_cast<char>(unit >= 'a' && unit <= 'z' ? unit - 'a' + 'A' : unit);
    }
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (name == device) return true;
    // A last digit of '0' is not a device: "COM0" gets through, while "COM1" and "LPT9" do not.
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

template <typename Char>
PathProblem windows_problem_of(std::basic_string_view<Char> path) {
    // The character scan runs first, so a path with both faults reports forbidden_on_windows.
    for (Char c : path)
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?') return PathProblem::forbidden_on_windows;
    // `<=` lets the loop visit the empty last component after a trailing separator; an empty name
    // is never a device name.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        if (is_device_name(path.substr(start, end - start))) return PathProblem::device_name;
        start = end + 1;
    }
    return PathProblem::none;
}

}  // namespace

PathProblem path_problem(std::u16string_view path) { return problem_of(path); }

PathProblem windows_name_problem(std::u16string_view path) { return windows_problem_of(path); }

PathProblem windows_name_problem_utf8(std::string_view path) { return windows_problem_of(path); }

PathProblem windows_path_problem_utf8(std::string_view path) {
    // The portable rule comes first: a path that fails it is never checked for Windows names.
    const PathProblem problem = path_problem_utf8(path);
    return problem != PathProblem::none ? problem : windows_name_problem_utf8(path);
}

PathProblem path_problem_utf8(std::string_view path) { return problem_of(path); }

const char *describe(PathProblem problem) {
    switch (problem) {
    case PathProblem::none: return "a safe path";
    case PathProblem::empty: return "the path is empty";
    case PathProblem::absolute: return "the path is absolute";
    case PathProblem::empty_component: return "the path has an empty component";
    case PathProblem::dot_component: return "the path has a \".\" or \"..\" component";
    case PathProblem::trailing_dot_or_space: return "a component ends in a dot or a space";
    case PathProblem::forbidden_character: return "a name holds a control character, \"*\" or \":\"";
    case PathProblem::device_name: return "a name is one of Windows's device names (CON, NUL, COM1 and the like)";
    case PathProblem::forbidden_on_windows: return "a name holds a character Windows refuses (< > \" | ?)";
    }
    // Reached only for a value outside the enum.
    return "an unknown problem";
}

}  // namespace protocol
