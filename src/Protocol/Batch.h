#pragma once
// Objects and batches: where a file of the list is kept on the server, the body of
// a batch request to download.php, and the text that stands in an answer for an
// object that the server does not have.
#include "Codec.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

inline constexpr std::string_view patch_suffix = ".patch";
inline constexpr std::string_view missing_word = "Missing";

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~
std::string percent_encode(std::string_view bytes);

// The object of a list path (UTF-8, '\' separators kept) in a codec: the path +
// its suffix (".bz2" for the base codec).
std::string object_name(std::string_view list_path, Codec codec = base_codec);
// Whether a batch name asks for an object (ends in ".bz2"); a server answers
// anything else as missing, so no other file of its folder is ever sent.
bool is_object_name(std::string_view name);
// The list path a batch name asks for (the name less ".bz2"); only for object names.
std::string_view list_path_of(std::string_view object_name);
// Where a file is fetched alone: the base address, the path with '/' separators,
// percent-encoded except for the separators, + the codec's suffix.
std::string object_address(std::string_view base_address, std::string_view list_path, Codec codec = base_codec);

// A patch turns the version of a file whose MD5 is `base_md5` (32 lower-case hex
// digits) into the listed one: path + "." + base_md5 + ".patch", one zstd frame
// made with the base as its reference prefix. Only ever fetched alone.
std::string patch_name(std::string_view list_path, std::string_view base_md5);
std::string patch_address(std::string_view base_address, std::string_view list_path, std::string_view base_md5);
struct PatchName {
    std::string list_path, base_md5;
};
// What patch_name made `name` of, or nullopt for a name that is no patch's.
std::optional<PatchName> parse_patch_name(std::string_view name);

// The names of a batch as its body carries them: joined by "*" (a name never
// holds one: the path rule refuses it), and taken apart again.
std::string join_names(const std::vector<std::string> &names);
std::vector<std::string> split_names(std::string_view joined);

// The name list compressed as one bzip2 buffer (block size 9).
std::string compress_names(std::string_view joined_names);
// The form body of a batch: "files=" + the percent-encoded bzip2 of the names
// joined by "*", and "&FIELD=1" for each extra codec welcomed ("&zstd=1"). The
// names stay ".bz2" names either way, so a server that knows nothing of an extra
// codec answers as ever. A field given twice counts at its last place.
std::string batch_body(std::string_view joined_names, CodecSet welcomed = {});

enum class BatchProblem { none, no_files_field, not_bzip2, too_large };
struct BatchNames {
    std::vector<std::string> names;  // as sent: UTF-8, '\' separators, ".bz2" included
    BatchProblem problem = BatchProblem::none;
    // The extra codecs whose fields the form has ("zstd=1"): each name's object
    // in the first of them the tree has is sent in its place.
    CodecSet welcomed;
};
// Decodes a batch body. A name list that decompresses to more than `limit` bytes
// is refused as too_large before more of it is decompressed. A name asked again
// in one batch (letter case and separators aside) is kept at its first place
// only: a launcher never repeats one, and a batch must not be a way to have one
// object sent a thousand times.
BatchNames read_batch_names(std::string_view form_body, std::size_t limit);

// What a server sends in place of an object it does not have; the answer ends there.
std::string missing_answer(std::string_view object);
// The list path named by such an answer (without the word, its separator and
// ".bz2"), or nullopt when the text is not one.
std::optional<std::string> missing_path(std::string_view answer);

}  // namespace protocol
