#pragma once
// The files of a client folder, as the publisher lists them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace packsmith {

struct SourceFile {
    std::string relative;   // '/' separators: what globs are matched against, and the object's place
    std::string list_path;  // '\' separators: the path in the update list
    std::filesystem::path disk_path;
    std::uint64_t size = 0;
    unsigned execute_bits = 0;  // of the file's mode: who may run it (0 for a data file)
};

// Every regular file below `folder`, sorted by list path in byte order. `skip`
// (the update tree, when it lies inside the client folder) is left out.
//
// A symbolic link to a regular file or a folder inside `folder` counts as that
// file or folder, under the link's name. Nothing is left out silently: this
// throws std::runtime_error naming the first file that cannot be published as
// the launcher and the servers read it:
// - a link that leads outside `folder`, leads nowhere, or leads into a folder
//   that holds it; a named pipe, socket or device, or a link to one;
// - a name that is not UTF-8 or holds a backslash (the list's separator);
// - a list path that breaks the protocol's path rule (a control character, "*",
//   ":", a name ending in a dot or a space);
// - two names that are one when letter case is ignored (Data/a.txt beside
//   data/A.txt): on players' machines both land on one file.
std::vector<SourceFile> scan_client_folder(const std::filesystem::path &folder, const std::filesystem::path &skip);

// "Data/Maps/A.map" -> "Data\Maps\A.map"
std::string to_list_path(std::string relative);

}  // namespace packsmith
