#pragma once
// Finding a file of an update tree by the name a client asked for.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace packsmith {

// Finds files of one tree for the names of one request. A component that does
// not exist under its exact name is matched ignoring letter case (Unicode simple
// case folding, as the launcher's own file layer does), from a listing of its
// folder that is read once per folder for the life of the object: a batch of
// thousands of names costs one listing per folder, not one per name.
class TreeLookup {
public:
    // `tree` must be canonical.
    explicit TreeLookup(std::filesystem::path tree);

    // `name` is a list path or a batch name ('\' or '/' separators). Returns
    // nullopt for a name that breaks the protocol's path rule or that names no
    // regular file inside the tree; a symbolic link that leads out of the tree
    // counts as no file.
    std::optional<std::filesystem::path> find(std::string_view name);

private:
    // folded name -> the name on disk; when several fold alike, the first in byte
    // order, so the answer does not depend on the order of the listing.
    using Listing = std::unordered_map<std::string, std::string>;
    const Listing &listing(const std::filesystem::path &folder);

    std::filesystem::path tree_;
    std::unordered_map<std::string, Listing> listings_;
};

// One name looked up on its own.
std::optional<std::filesystem::path> find_in_tree(const std::filesystem::path &tree, std::string_view name);

}  // namespace packsmith
