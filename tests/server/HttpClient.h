#pragma once
// Requests as the launcher makes them, over libcurl.
#include <functional>
#include <string>
#include <vector>

struct HttpAnswer {
    long status = 0;
    std::string body;
    long long content_length = -1;  // -1 when the answer had no Content-Length
    std::string headers;             // the answer's header lines as they came
};

struct HttpOptions {
    bool path_as_is = false;  // send "/../" and the like as written
    // Called once, when the first bytes of the answer arrive.
    std::function<void()> on_first_bytes;
    std::vector<std::string> headers;  // "Name: value" lines to send
};

// The value of the header `name` (any case) of an answer, or "".
std::string header_value(const HttpAnswer &answer, const std::string &name);


HttpAnswer http_get(const std::string &url, const HttpOptions &options = {});
HttpAnswer http_post(const std::string &url, const std::string &body, const HttpOptions &options = {});

// base + the list path with '/' separators, percent-encoded, + ".bz2".
std::string object_url(const std::string &base, const std::string &list_path);
// "files=" + the percent-encoded bzip2 (block size 9) of the names joined by "*".
std::string batch_form_body(const std::vector<std::string> &names);
