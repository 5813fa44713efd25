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

// The name list compressed as one bzip2 buffer (block size 9).
std::string compress_names(std::string_view joined_names);
// The form body of a batch: "files=" + the percent-encoded bzip2 of the names
// joined by "*".
std::string batch_body(std::string_view joined_names);

enum class BatchProblem { none, no_files_field, not_bzip2, too_large };
struct BatchNames {
    std::vector<std::string> names;  // as sent: UTF-8, '\' separators, ".bz2" included
    BatchProblem problem = BatchProblem::none;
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
