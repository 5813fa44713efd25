/*
 * Resolves the name a client asked for to a file inside an update tree. Each component is tried
 * first under its exact name. If that does not exist, it is matched against a case-folded listing
 * of its folder, which TreeLookup caches per folder. The assembled path is then made canonical and
 * accepted only if it is a regular file strictly below the tree. find_in_tree does one lookup with
 * a fresh, unshared cache.
 */
#include "TreePath.h"

#include "Protocol/CaseFold.h"
#include "Protocol/PathRule.h"

#include <algorithm>
#include <vector>

namespace packsmith {

namespace fs = std::filesystem;

namespace {

// Splits on both separators. "a//b" yields an empty middle component, and a trailing separator an
// empty last one.
std::vector<std::string> components_of(std::string_view name) {
    std::vector<std::string> components;
    std::size_t start = 0;
    for (std::size_t end; (end = name.find_first_of("\\/", start)) != std::string_view::npos; start = end + 1)
        components.emplace_back(name.substr(start, end - start));
    components.emplace_back(name.substr(start));
    return components;
}

bool lies_inside(const fs::path &tree, const fs::path &path) {
    // Compares whole path components. The path is inside only when all of the tree's components
    // lead it and at least one more follows, so the tree itself is refused.
    auto [tree_end, path_at] = std::mismatch(tree.begin(), tree.end(), path.begin(), path.end());
    return tree_end == tree.end() && path_at != path.end();
}

}  // namespace

TreeLookup::TreeLookup(fs::path tree) : tree_(std::move(tree)) {}

const TreeLookup::Listing &TreeLookup::listing(const fs::path &folder) {
    // An empty listing is inserted before reading. A folder that cannot be read is therefore
    // cached as empty and not retried, since the error_code form of the iterator yields no entries
    // then.
    auto [it, inserted] = listings_.try_emplace(folder.native());
    if (!inserted) return it->second;
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().native();
        auto [known, added] = it->second.try_emplace(protocol::fold_case_utf8(name), name);
        // Among names that fold alike, the smallest in byte order wins. For example, "Data" beats
        // "data" because 'D' is 0x44 and 'd' is 0x64.
        if (!added && name < known->second) known->second = std::move(name);
    }
    return it->second;
}

std::optional<fs::path> TreeLookup::find(std::string_view name) {
    if (!protocol::is_safe_path_utf8(name)) return std::nullopt;
    fs::path path = tree_;
    for (const std::string &component : components_of(name)) {
        std::error_code ec;
        // symlink_status makes a link count as existing under its exact name even when it dangles.
        // canonical below then fails on it.
        if (fs::exists(fs::symlink_status(path / component, ec))) {
            path /= component;
            continue;
        }
        const Listing &names = listing(path);
        auto found = names.find(protocol::fold_case_utf8(component));
        // A component missing under both its exact and its folded name ends the lookup.
        if (found == names.end()) return std::nullopt;
        path /= found->second;
    }
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    // Checked on the canonical path, so a link or a ".." resolved on disk that leads outside the
    // tree is refused. A folder is refused too.
    if (ec || !lies_inside(tree_, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

std::optional<fs::path> find_in_tree(const fs::path &tree, std::string_view name) { return TreeLookup(tree).find(name); }

}  // namespace packsmith
