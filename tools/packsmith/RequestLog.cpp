/*
 * Builds one line per request with request_log_line, escaping control bytes so a line cannot be
 * split, and RequestLog writes it to stderr and, when PACKSMITH_LOG names a file at construction,
 * appends it there too. The file is opened once for the object's life and closed on destruction; a
 * mutex keeps lines from different threads whole.
 */
#include "RequestLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace packsmith {

namespace {

// Control bytes become %XX; an empty field (a request that could not be read)
// becomes "-", so that the fields can still be told apart.
std::string loggable(const std::string &text) {
    if (text.empty()) return "-";
    std::string out;
    for (unsigned char c : text) {
        // DEL (0x7F) is escaped along with bytes below 0x20, so a newline 0x0A becomes "%0A".
        if (c < 0x20 || c == 0x7F) {
            // Three characters, as in "%0A", plus the terminating NUL.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void write_whole(int fd, const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        // An error or a zero-byte write drops the rest of the line; logging reports nothing and
        // never stops the server.
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace

std::string request_log_line(const std::string &method, const std::string &path, int status,
                             std::optional<std::size_t> names) {
    std::string line = loggable(method) + " " + loggable(path) + " " + std::to_string(status);
    if (names) line += " names=" + std::to_string(*names);
    return line;
}

RequestLog::RequestLog() {
    const char *file = std::getenv("PACKSMITH_LOG");
    if (!file || !*file) return;
    // O_APPEND puts every write at the current end even with other writers; O_CLOEXEC keeps the
    // descriptor out of child processes.
    file_ = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // file_ stays -1, so lines then go to stderr only.
    if (file_ < 0) std::fprintf(stderr, "packsmith serve: cannot open %s: %s\n", file, std::strerror(errno));
}

RequestLog::~RequestLog() {
    if (file_ >= 0) ::close(file_);
}

void RequestLog::write(const std::string &method, const std::string &path, int status,
                       std::optional<std::size_t> names) {
    // Formatting happens before the lock, so only the writes are serialized.
    std::string line = request_log_line(method, path, status, names) + "\n";
    std::lock_guard<std::mutex> hold(lock_);
    write_whole(STDERR_FILENO, line);
    if (file_ >= 0) write_whole(file_, line);
}

}  // namespace packsmith
