#pragma once
// What an update server hands out: the tree's own kinds of file and nothing else
// a tree may come to hold (a key made in the wrong folder, notes, a checkout,
// the hidden files of a publish under way).
//
//   files.xml  files.xml.gz  files.xml.minisig    in the tree's root
//   PATH.bz2  PATH.zst ...                        an object, in any codec of the table
//   PATH.MD5.patch                                a patch
//
// and no component that begins with a dot. The shipped nginx.conf says the same
// in its own words.
#include <string_view>

namespace protocol {

inline constexpr std::string_view list_name = "files.xml";
inline constexpr std::string_view compressed_list_name = "files.xml.gz";
inline constexpr std::string_view list_signature_name = "files.xml.minisig";

// `path`: relative to the tree, '/' or '\' separators, as a client asked for it.
bool is_tree_file(std::string_view path);

}  // namespace protocol
