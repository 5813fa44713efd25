#pragma once
// How an update tree was last published, so that the next publish into it does
// the same unless told otherwise: one forgotten flag must not take away the
// signature every keyed launcher needs, or every zstd object and patch.
//
// Kept in the tree as ".packsmith-tree", a hidden file that no server hands
// out, one "name=value" line each (a line starting with '#' is a comment):
//
//   signed-by=KEYID      the list's key, 16 hex digits as minisign prints it; absent: unsigned
//   codecs=zstd          the extra codecs' names, ',' between them; absent: none
//   deltas=yes           patches are written; absent: no
//   static-host=yes      for a host without the batch endpoint; absent: no
//
// A tree an older packsmith published has no such file: what it shows is read
// from the tree itself (its signature, and its list's attributes).
#include "Protocol/Codec.h"

#include <filesystem>
#include <optional>
#include <string>

namespace packsmith {

inline constexpr const char *tree_record_name = ".packsmith-tree";

struct TreeRecord {
    std::optional<std::string> signed_by;  // the key id, upper-case hex
    protocol::CodecSet extra_codecs;
    bool deltas = false;
    bool static_host = false;
};

// The record of the tree at `tree`; for a tree without one, what its list and
// signature show; nullopt for a folder that holds no list yet. Throws
// std::runtime_error for a record or signature that cannot be read.
std::optional<TreeRecord> read_tree_record(const std::filesystem::path &tree);

std::string tree_record_text(const TreeRecord &record);

// Writes the record into the tree by rename. Throws std::runtime_error.
void write_tree_record(const std::filesystem::path &tree, const TreeRecord &record);

}  // namespace packsmith
