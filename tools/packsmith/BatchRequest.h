#pragma once
// The body of a batch request to download.php: the form field "files" holds the
// object names joined by "*", compressed as one bzip2 stream, percent-encoded.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class BatchProblem { none, no_files_field, not_bzip2, too_large };

struct BatchNames {
    std::vector<std::string> names;  // as sent: UTF-8, '\' separators, ".bz2" included
    BatchProblem problem = BatchProblem::none;
};

// A name list that decompresses to more than `limit` bytes is refused as
// too_large before more of it is decompressed: a few kilobytes of bzip2 can
// stand for gigabytes.
BatchNames read_batch_names(std::string_view form_body, std::size_t limit);
