#include "CompressedList.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace packsmith {

PendingFile stage_gzip_copy(const std::filesystem::path &file, std::string_view text) {
    std::filesystem::path temporary = file;
    temporary += ".partial";
    // zlib's header holds no name and no time, so equal lists give equal files.
    gzFile out = gzopen(temporary.c_str(), "wb9");
    if (!out) throw std::runtime_error(temporary.string() + ": cannot write");
    PendingFile pending(temporary, file);
    bool written = true;
    for (std::size_t at = 0; at < text.size() && written;) {
        // gzwrite takes an unsigned length and returns an int, so blocks of 1 MiB fit both.
        const unsigned part = static_cast<unsigned>(std::min<std::size_t>(text.size() - at, 1u << 20));
        written = gzwrite(out, text.data() + at, part) == static_cast<int>(part);
        at += part;
    }
    if (gzclose(out) != Z_OK || !written) throw std::runtime_error(temporary.string() + ": cannot write");
    return pending;
}

}  // namespace packsmith
