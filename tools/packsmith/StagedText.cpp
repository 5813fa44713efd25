/*
 * Writes a small text to FILE.partial with POSIX calls, so the file is created with the requested
 * mode from the start. It returns a PendingFile whose commit later gives the temporary the real
 * name. Any failure to create, write or close the file throws std::runtime_error naming the
 * temporary file.
 */
#include "StagedText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace packsmith {

PendingFile stage_text_file(const std::filesystem::path &file, std::string_view text, mode_t mode) {
    std::filesystem::path temporary = file;
    temporary += ".partial";
    // A leftover of an earlier run may have looser permissions than a secret key needs.
    ::unlink(temporary.c_str());
    // O_EXCL fails if anything is still at that name, for instance because the unlink above
    // failed. The mode given here is therefore the one the file really gets, not a leftover's.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error(temporary.string() + ": cannot write: " + std::strerror(errno));
    PendingFile pending(temporary, file);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // An interrupted write is retried. A zero return or any other error ends the loop with
        // `written` short of the size.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    bool whole = written == text.size();
    // errno is saved before close can overwrite it. A close failure is reported only when every
    // byte was written, so the first error is the one shown.
    int error = errno;
    if (::close(fd) != 0 && whole) whole = false, error = errno;
    if (!whole) throw std::runtime_error(temporary.string() + ": cannot write: " + std::strerror(error));
    return pending;
}

}  // namespace packsmith
