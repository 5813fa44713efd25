#pragma once
// Objects and batches: where a file of the list is kept on the server, the body of
// a batch request to download.php, and the text that stands in an answer for an
// object that the server does not have.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

inline constexpr std::string_view object_suffix = ".bz2";
// A file's zstd object, beside its bzip2 one: for launchers that ask for it.
inline constexpr std::string_view zstd_suffix = ".zst";
inline constexpr std::string_view patch_suffix = ".patch";
// Every zstd object is one frame whose window is at most 2^23 bytes (8 MiB):
// what a launcher holds per transfer, however big the file.
inline constexpr int zstd_window_log_max = 23;
inline constexpr std::string_view missing_word = "Missing";

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~
std::string percent_encode(std::string_view bytes);

// The object of a list path (UTF-8, '\' separators kept): the path + ".bz2".
std::string object_name(std::string_view list_path);
// Whether a batch name asks for an object (ends in ".bz2"); a server answers
// anything else as missing, so no other file of its folder is ever sent.
bool is_object_name(std::string_view name);
// Where a file is fetched alone: the base address, the path with '/' separators,
// percent-encoded except for the separators, + ".bz2".
std::string object_address(std::string_view base_address, std::string_view list_path);

// The zstd object of a list path: the path + ".zst", fetched alone like the
// bzip2 one, or sent in its place in a batch that asks for zstd.
std::string zstd_object_name(std::string_view list_path);
std::string zstd_object_address(std::string_view base_address, std::string_view list_path);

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
// joined by "*", and "&zstd=1" when zstd objects are welcome. The names stay
// ".bz2" names either way, so a server that knows nothing of zstd answers as ever.
std::string batch_body(std::string_view joined_names, bool want_zstd = false);

enum class BatchProblem { none, no_files_field, not_bzip2, too_large };
struct BatchNames {
    std::vector<std::string> names;  // as sent: UTF-8, '\' separators, ".bz2" included
    BatchProblem problem = BatchProblem::none;
    // The form has zstd=1: each name's zstd object is sent in its place where there is one.
    bool want_zstd = false;
};
// Decodes a batch body. A name list that decompresses to more than `limit` bytes
// is refused as too_large before more of it is decompressed.
BatchNames read_batch_names(std::string_view form_body, std::size_t limit);

// What a server sends in place of an object it does not have; the answer ends there.
std::string missing_answer(std::string_view object);
// The list path named by such an answer (without the word, its separator and
// ".bz2"), or nullopt when the text is not one.
std::optional<std::string> missing_path(std::string_view answer);

}  // namespace protocol
