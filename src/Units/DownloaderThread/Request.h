#pragma once
// One HTTP(S) request of a run over a libcurl easy handle: the options every
// request shares (TLS, time limits, being cancelled), the error text and the
// status code. The list GET, a big entry's GET and a batch POST are three short
// uses of it.
#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Engine/Notice.h"

namespace engine {

class RunContext;

class Request {
public:
    using BodyCallback = std::size_t (*)(char *data, std::size_t size, std::size_t count, void *user);

    Request();
    ~Request();
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    // False when libcurl could not make a handle.
    bool valid() const { return handle_ != nullptr; }
    // Clears every option, for the next use of the same connection.
    void reset();

    Request &url(std::string address);
    // What every request of the run shares; each one is journaled in `run` as it ends.
    Request &common(RunContext &run);
    // Fails the request when fewer than `bytes` arrive in any `seconds`.
    Request &low_speed(long bytes, long seconds);
    // When another server can be asked instead, this one is given up sooner:
    // no connection in 10 s, or less than 1 KiB in 15 s. Else nothing changes.
    Request &next_server_waits(bool next);
    Request &on_body(BodyCallback callback, void *user);
    Request &on_header(BodyCallback callback, void *user);
    // A form-encoded POST; the body is kept by the request.
    Request &post(std::string body);
    // Asks for the object from `offset` on, and only if it is still the one
    // `validator` named (If-Range); an answer with all of it fails with CURLE_RANGE_ERROR.
    Request &resume_from(std::int64_t offset, const std::string &validator);
    // Asked about once a second and on every chunk: true ends the request.
    Request &cancel_when(std::function<bool()> cancelled);
    // Told as often how many bytes of the answer have arrived as the server sent
    // them (before any content decoding): what its Content-Length counts.
    Request &on_received(std::function<void(std::int64_t)> received);
    // Accepts the answer gzip-compressed (decoded before the body callback sees
    // it). For the list only: objects are compressed already, and a resume
    // counts their bytes as stored.
    Request &accept_gzip();

    // CURLE_OK when the whole answer arrived, whatever its status.
    CURLcode perform();
    const std::string &address() const { return url_; }
    // libcurl's words for the last failure, or its generic text for the code.
    std::string error_text(CURLcode code) const;
    long response_code() const;
    // Why a request failed, in words a player can act on: the network's reason,
    // and the server's status with the address. Neither for a write that the
    // transfer stopped, which has told the player already.
    Cause cause(CURLcode code) const;

private:
    static int progress(void *self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t);

    CURL *handle_;
    RunContext *run_ = nullptr;
    bool posts_ = false;
    std::string url_, body_;
    void watch_progress();

    std::function<bool()> cancelled_;
    std::function<void(std::int64_t)> received_;
    curl_slist *headers_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace engine
