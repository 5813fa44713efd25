#pragma once
// The files of a client folder, as the publisher lists them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SourceFile {
    std::string relative;   // '/' separators: what globs are matched against, and the object's place
    std::string list_path;  // '\' separators: the path in the update list
    std::filesystem::path disk_path;
    std::uint64_t size = 0;
};

// Every regular file below `folder` (symbolic links to files count as the files
// they name), sorted by list path in byte order. `skip` (the update tree, when it
// lies inside the client folder) is left out. Throws std::runtime_error for a
// name that is not valid UTF-8, since the list and the players' clients speak UTF-8.
std::vector<SourceFile> scan_client_folder(const std::filesystem::path &folder, const std::filesystem::path &skip);

// "Data/Maps/A.map" -> "Data\Maps\A.map"
std::string to_list_path(std::string relative);
