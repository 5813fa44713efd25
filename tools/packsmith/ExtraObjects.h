#pragma once
// Where a file's objects lie in an update tree: the bzip2 object every launcher
// fetches, and beside it the objects in extra codecs and the patches that newer
// launchers may fetch instead. Names come from the protocol library, which the launchers
// and the servers build their requests and lookups from too.
#include "Protocol/Codec.h"

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace packsmith {

// By the file's relative path in the tree ('/' separators).
std::filesystem::path object_path(const std::filesystem::path &tree, const std::string &relative,
                                  protocol::Codec codec = protocol::base_codec);
std::filesystem::path patch_path(const std::filesystem::path &tree, const std::string &relative,
                                 const std::string &base_md5);

// A list path as a relative path of the tree; "" for one that breaks the path
// rule (a list edited by hand), which names nothing publish may touch.
std::string relative_of(const std::string &list_path);

struct UnwantedExtras {
    std::array<std::vector<std::filesystem::path>, protocol::codec_count> objects;  // by extra codec
    std::vector<std::filesystem::path> patches;
};
// The objects in extra codecs and the patches in the tree of the files at `relatives` that are
// not in `wanted`. Each folder is listed once, however many files it holds.
UnwantedExtras unwanted_extras(const std::filesystem::path &tree, const std::set<std::string> &relatives,
                               const std::set<std::filesystem::path> &wanted);

}  // namespace packsmith
