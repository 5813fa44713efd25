#pragma once
// A small text file (a key, a signature) written under a temporary name beside
// its real one, taking the real name when committed.
#include "PendingFile.h"

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace packsmith {

// Writes `text` to FILE.partial, created with `mode` (less the umask). Throws
// std::runtime_error when it cannot be written.
PendingFile stage_text_file(const std::filesystem::path &file, std::string_view text, mode_t mode = 0644);

}  // namespace packsmith
