#pragma once
// files.xml.gz beside files.xml, for web servers that send a stored compressed
// copy to clients that accept one (nginx's gzip_static): a list of 100,000
// entries shrinks about tenfold.
#include "PendingFile.h"

#include <filesystem>
#include <string_view>

namespace packsmith {

// Writes `text` gzip-compressed to a temporary file beside `file`, which
// committing renames into place.
PendingFile stage_gzip_copy(const std::filesystem::path &file, std::string_view text);

}  // namespace packsmith
