#include "TreePath.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool starts_with_drive_letter(const std::string &path) {
    auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
}

std::optional<std::vector<std::string>> safe_components(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos || starts_with_drive_letter(path))
        return std::nullopt;
    std::vector<std::string> components;
    for (std::size_t start = 0;;) {
        std::size_t end = path.find('/', start);
        std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (component.empty() || component == "." || component == "..") return std::nullopt;
        components.push_back(std::move(component));
        if (end == std::string::npos) return components;
        start = end + 1;
    }
}

bool equal_ignoring_ascii_case(const std::string &a, const std::string &b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The name under which `component` exists in `folder`: itself, or else the first
// (in byte order, so the answer does not depend on the listing's order) entry
// that differs only in ASCII letter case.
std::optional<std::string> existing_name(const fs::path &folder, const std::string &component) {
    std::error_code ec;
    if (fs::exists(folder / component, ec)) return component;
    std::optional<std::string> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, ec)) {
        std::string candidate = entry.path().filename().string();
        if (equal_ignoring_ascii_case(candidate, component) && (!found || candidate < *found)) found = candidate;
    }
    return found;
}

bool lies_inside(const fs::path &tree, const fs::path &path) {
    auto [tree_end, path_at] = std::mismatch(tree.begin(), tree.end(), path.begin(), path.end());
    return tree_end == tree.end() && path_at != path.end();
}

}  // namespace

std::optional<fs::path> find_in_tree(const fs::path &tree, std::string_view name) {
    std::optional<std::vector<std::string>> components = safe_components(name);
    if (!components) return std::nullopt;
    fs::path path = tree;
    for (const std::string &component : *components) {
        std::optional<std::string> existing = existing_name(path, component);
        if (!existing) return std::nullopt;
        path /= *existing;
    }
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec || !lies_inside(tree, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}
