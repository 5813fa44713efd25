/*
 * Makes HTTP GET and POST requests with libcurl's easy interface and collects the status, body,
 * raw header text and Content-Length into an HttpAnswer. Each call creates its own handle, owned
 * by a unique_ptr that frees it on return or on an exception. perform sets the options common to
 * both methods, runs the transfer, and throws on any transport failure, while HTTP error statuses
 * come back as ordinary answers. The URL and batch-body helpers delegate to the protocol library's
 * own builders.
 */
#include "HttpClient.h"

#include "Protocol/Batch.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <stdexcept>

namespace {

using Handle = std::unique_ptr<CURL, void (*)(CURL *)>;

Handle new_handle() {
    Handle handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) throw std::runtime_error("curl_easy_init failed");
    return handle;
}

// Lives on perform's stack and is reached through CURLOPT_WRITEDATA; it stays valid because
// perform returns only after curl_easy_perform has finished.
struct Receiver {
    HttpAnswer *answer;
    const std::function<void()> *on_first_bytes;
    bool first = true;
};

// Returning size*count tells libcurl that every byte was taken; any other value would abort the
// transfer with a write error. The first-bytes callback runs before the first chunk is appended,
// and only if one was set.
size_t receive(char *data, size_t size, size_t count, void *user) {
    auto *receiver = static_cast<Receiver *>(user);
    if (receiver->first && *receiver->on_first_bytes) (*receiver->on_first_bytes)();
    receiver->first = false;
    receiver->answer->body.append(data, size * count);
    return size * count;
}

HttpAnswer perform(CURL *handle, const std::string &url, const HttpOptions &options) {
    HttpAnswer answer;
    Receiver receiver{&answer, &options.on_first_bytes};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, options.path_as_is ? 1L : 0L);
    // The unary + turns the captureless lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs.
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, +[](char *data, size_t size, size_t count, void *user) {
        static_cast<std::string *>(user)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer.headers);
    curl_slist *headers = nullptr;
    for (const std::string &line : options.headers) headers = curl_slist_append(headers, line.c_str());
    // The header list must stay alive until curl_easy_perform has finished. This owner frees it
    // when perform returns or throws.
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> header_list(headers, curl_slist_free_all);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    // A server that stalls fails the test instead of hanging it.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 120L);
    CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) throw std::runtime_error(url + ": " + curl_easy_strerror(result));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_off_t length = -1;
    // libcurl gives -1 when no length is known; the initial -1 also stands if the query itself
    // fails.
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    answer.content_length = length;
    return answer;
}

}  // namespace

// Lower-cases a copy of the headers and searches for a newline, the name and a colon; prefixing
// the text with a newline lets the first line match too. Example: for "Content-Length: 10\r\n",
// the key "\ncontent-length:" (16 chars) is found at 0, so start is 15, just past the colon in the
// original text. The value runs to the '\r' (or to the end if there is none), and leading spaces
// are trimmed, giving "10".
std::string header_value(const HttpAnswer &answer, const std::string &name) {
    auto lower = [](std::string text) {
        for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string headers = lower(answer.headers), key = "\n" + lower(name) + ":";
    const std::size_t at = ("\n" + headers).find(key);
    if (at == std::string::npos) return "";
    std::size_t start = at + key.size() - 1;
    std::size_t end = answer.headers.find('\r', start);
    std::string value = answer.headers.substr(start, end - start);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
}

HttpAnswer http_get(const std::string &url, const HttpOptions &options) {
    Handle handle = new_handle();
    return perform(handle.get(), url, options);
}

HttpAnswer http_post(const std::string &url, const std::string &body, const HttpOptions &options) {
    Handle handle = new_handle();
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.data());
    return perform(handle.get(), url, options);
}

std::string object_url(const std::string &base, const std::string &list_path) {
    return protocol::object_address(base, list_path);
}

std::string batch_form_body(const std::vector<std::string> &names) {
    return protocol::batch_body(protocol::join_names(names));
}
