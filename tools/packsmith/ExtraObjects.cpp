/*
 * Builds object and patch paths from the protocol library's naming. It also finds leftovers in the
 * folders that hold listed files: any regular entry that is an extra-codec object or a patch of
 * one of those files and is not in the wanted set.
 */
#include "ExtraObjects.h"

#include "Protocol/Batch.h"
#include "Protocol/PathRule.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace packsmith {

namespace fs = std::filesystem;

namespace {

// The extra codec whose object `name` is, with the file name it is the object of.
std::optional<std::pair<protocol::Codec, std::string>> extra_object_of(std::string_view name) {
    const std::optional<protocol::Codec> codec = protocol::codec_of_name(name);
    if (!codec || !protocol::is_extra(*codec)) return std::nullopt;
    // The codec's suffix is removed from the end of the name, leaving the file name the object
    // belongs to.
    return std::pair(*codec, std::string(name.substr(0, name.size() - protocol::row_of(*codec).suffix.size())));
}

// The file name that `name` is a patch of, or "".
std::string patch_of(std::string_view name) {
    std::optional<protocol::PatchName> patch = protocol::parse_patch_name(name);
    return patch ? patch->list_path : "";
}

}  // namespace

fs::path object_path(const fs::path &tree, const std::string &relative, protocol::Codec codec) {
    return tree / protocol::object_name(relative, codec);
}

fs::path patch_path(const fs::path &tree, const std::string &relative, const std::string &base_md5) {
    return tree / protocol::patch_name(relative, base_md5);
}

std::string relative_of(const std::string &list_path) {
    if (!protocol::is_safe_path_utf8(list_path)) return "";
    // Only names that pass is_safe_path_utf8 get their backslashes turned into '/'.
    std::string relative = list_path;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
}

UnwantedExtras unwanted_extras(const fs::path &tree, const std::set<std::string> &relatives,
                               const std::set<fs::path> &wanted) {
    // Grouping the files by parent folder lets each folder be listed once.
    std::map<fs::path, std::set<std::string>> files_by_folder;
    for (const std::string &relative : relatives) {
        const fs::path file = tree / relative;
        files_by_folder[file.parent_path()].insert(file.filename().string());
    }
    UnwantedExtras unwanted;
    for (const auto &[folder, files] : files_by_folder) {
        std::error_code ec;
        // A missing or unreadable folder sets ec and yields no entries instead of throwing.
        for (const fs::directory_entry &entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file(ec) || wanted.count(entry.path())) continue;
            const auto extra = extra_object_of(name);
            // A name is first tried as an extra object of a listed file, and only otherwise as a
            // patch of one.
            if (extra && files.count(extra->second)) unwanted.objects[protocol::index_of(extra->first)].push_back(entry.path());
            else if (files.count(patch_of(name))) unwanted.patches.push_back(entry.path());
        }
    }
    return unwanted;
}

}  // namespace packsmith
