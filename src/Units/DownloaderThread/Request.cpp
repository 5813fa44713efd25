/*
 * A Request wraps one libcurl easy handle and is set up by chained calls, each returning *this,
 * that end in perform(). common() links it to a RunContext, so that perform() journals the method,
 * address, status and error text of each request. cancel_when() and on_received() share one
 * progress callback that gets this Request as its data, so the Request must outlive perform().
 * reset() clears both the handle's options and the Request's own state, so the same handle can
 * serve the next use.
 */
#include "Request.h"

#include "RunContext.h"

#include "Platform/CommandLine.h"
#include "Platform/Utf.h"

namespace engine {

Request::Request() : handle_(curl_easy_init()) {}

// handle_ is null when curl_easy_init failed; the header list is freed either way.
Request::~Request() {
    if (handle_) curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
}

// run_ is cleared so that a later use that skips common() is not journaled in an old run, and
// headers_ is set to null because its list was just freed.
void Request::reset() {
    curl_easy_reset(handle_);
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    error_[0] = '\0';
    cancelled_ = nullptr;
    received_ = nullptr;
    run_ = nullptr;
    posts_ = false;
}

Request &Request::url(std::string address) {
    url_ = std::move(address);
    // url_ keeps the address for address(), cause() and the journal entry.
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    return *this;
}

Request &Request::common(RunContext &run) {
    run_ = &run;
    const RunOptions &settings = run.settings;
    // libcurl writes its own words for a failure here; error_text() prefers them over the generic
    // text.
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
    // Static, so the agent string is built once and stays alive for every handle that points at
    // it.
    static const std::string agent = std::string("Brindlefen-Launcher/") + platform::project_version();
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, agent.c_str());
    if (settings.tls.no_verify_peer) curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 0L);
    if (settings.tls.no_verify_host) curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!settings.tls.ca_file.empty()) curl_easy_setopt(handle_, CURLOPT_CAINFO, settings.tls.ca_file.c_str());
    // Caps each body callback at 256 KiB.
    curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, 256L * 1024);
    // A request must never hang: slow to connect, or silent for a minute, is a failure.
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, 60L);
    return *this;
}

// Must come after common(), whose 1 byte in 60 s it overwrites.
Request &Request::low_speed(long bytes, long seconds) {
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, bytes);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, seconds);
    return *this;
}

// Must also follow common(), which would otherwise set the 30 s connect limit and 60 s silence
// limit back.
Request &Request::next_server_waits(bool next) {
    if (!next) return *this;
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, 10L);
    return low_speed(1024, 15);
}

Request &Request::on_body(BodyCallback callback, void *user) {
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, callback);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, user);
    return *this;
}

Request &Request::on_header(BodyCallback callback, void *user) {
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, callback);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, user);
    return *this;
}

// libcurl reads the body through a pointer, so body_ must live until perform() ends. The size is
// given explicitly, so a body holding NUL bytes is sent whole.
Request &Request::post(std::string body) {
    body_ = std::move(body);
    posts_ = true;
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body_.c_str());
    return *this;
}

// The header list stays owned by the Request until reset() or destruction, because libcurl uses it
// in place.
Request &Request::resume_from(std::int64_t offset, const std::string &validator) {
    curl_easy_setopt(handle_, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
    headers_ = curl_slist_append(headers_, ("If-Range: " + validator).c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    return *this;
}

Request &Request::cancel_when(std::function<bool()> cancelled) {
    cancelled_ = std::move(cancelled);
    watch_progress();
    return *this;
}

Request &Request::on_received(std::function<void(std::int64_t)> received) {
    received_ = std::move(received);
    watch_progress();
    return *this;
}

Request &Request::accept_gzip() {
    curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "gzip");
    return *this;
}

// The progress callback runs only once NOPROGRESS is turned off.
void Request::watch_progress() {
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Request::progress);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
}

// `now` is the count of bytes received so far. A non-zero return makes libcurl abort the transfer.
int Request::progress(void *self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    const auto &request = *static_cast<Request *>(self);
    if (request.received_) request.received_(static_cast<std::int64_t>(now));
    return request.cancelled_ && request.cancelled_() ? 1 : 0;
}

CURLcode Request::perform() {
    // Cleared so that error_text() does not report an earlier failure of the same handle.
    error_[0] = '\0';
    const CURLcode result = curl_easy_perform(handle_);
    // The number 0 is replaced by journal_request(), which numbers entries itself.
    if (run_)
        run_->journal_request(
            {0, posts_ ? "POST" : "GET", url_, response_code(), result == CURLE_OK ? "" : error_text(result)});
    return result;
}

std::string Request::error_text(CURLcode code) const {
    return error_[0] ? std::string(error_) : std::string(curl_easy_strerror(code));
}

// For example, a 404 with CURLE_OK gives a status and an address but no words. A 200 with CURLE_OK
// means the answer was too short. CURLE_WRITE_ERROR gives no words, and any other failure gives
// libcurl's text.
Cause Request::cause(CURLcode code) const {
    Cause cause;
    const long status = response_code();
    if (status >= 400) {
        cause.http_status = status;
        cause.address = url_;
    }
    if (code == CURLE_OK && status < 400)
        cause.words = u"the answer ended before its files did";
    else if (code != CURLE_OK && code != CURLE_WRITE_ERROR)
        cause.words = platform::to_utf16(error_text(code));
    return cause;
}

// 0 when no answer arrived.
long Request::response_code() const {
    long code = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

}  // namespace engine
