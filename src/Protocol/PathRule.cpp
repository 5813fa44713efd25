#include "Protocol/PathRule.h"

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
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (is_separator(path[0]) || drive) return PathProblem::absolute;
    for (std::size_t start = 0;;) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        if (PathProblem problem = component_problem(path.substr(start, end - start)); problem != PathProblem::none)
            return problem;
        if (end == path.size()) return PathProblem::none;
        start = end + 1;
    }
}

}  // namespace

PathProblem path_problem(std::u16string_view path) { return problem_of(path); }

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
    }
    return "an unknown problem";
}

}  // namespace protocol
