#pragma once
// One line per request: "GET /files.xml 200", "POST /download.php 200 names=3".
// Lines go to stderr and, when the environment names a file in PACKSMITH_LOG, are
// appended to that file as well (tests read it to see what a client asked for).
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace packsmith {

class RequestLog {
public:
    RequestLog();
    ~RequestLog();
    RequestLog(const RequestLog &) = delete;
    RequestLog &operator=(const RequestLog &) = delete;

    // Safe to call from several threads; each line is written whole.
    void write(const std::string &method, const std::string &path, int status, std::optional<std::size_t> names);

private:
    int file_ = -1;
    std::mutex lock_;
};

// The line without its line feed. Control bytes are written as %XX, so that one
// request stays one line whatever a client sends.
std::string request_log_line(const std::string &method, const std::string &path, int status,
                             std::optional<std::size_t> names);

}  // namespace packsmith
