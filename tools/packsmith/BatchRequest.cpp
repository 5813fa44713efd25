/*
 * Turns a batch request's form body into its list of names. The "files" field is found among the
 * &-separated pairs and form-decoded. Its bytes are then bunzip2'd into a string that may not grow
 * past the caller's limit, and that string is split on "*". A failure at any step leaves the names
 * empty and sets the problem instead.
 */
#include "BatchRequest.h"

#include <bzlib.h>

#include <optional>

namespace {

// Returns -1 for any character that is not a hex digit, which form_decode takes as "not an
// escape".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: "+" is a space, "%XX" a byte; a "%" without two hex digits stays.
std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound i + 2 < size puts both digits inside the text, so "%4" at the end stays as
        // written. A high of -1 forces low to -1 too, so one test below decides.
        int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        int low = high >= 0 ? hex_value(text[i + 2]) : -1;
        if (low >= 0) {
            // For example "%2A" gives 2 * 16 + 10 = 42.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

std::optional<std::string> form_field(std::string_view body, std::string_view key) {
    while (!body.empty()) {
        std::size_t end = body.find('&');
        std::string_view pair = body.substr(0, end);
        std::size_t equals = pair.find('=');
        // Keys are decoded before they are compared, so an encoded key still matches. The first
        // pair with the key wins, and a pair without "=" gives an empty value.
        if (form_decode(pair.substr(0, equals)) == key)
            return form_decode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        // After the last pair the body becomes empty, which ends the loop.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return std::nullopt;
}

// Decompresses in 64 KiB steps and checks the size after each step, so at most one block past the
// limit is ever held.
BatchProblem bunzip2_bounded(const std::string &compressed, std::size_t limit, std::string &out) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return BatchProblem::not_bzip2;
    stream.next_in = const_cast<char *>(compressed.data());
    stream.avail_in = static_cast<unsigned>(compressed.size());
    char block[64 * 1024];
    BatchProblem problem = BatchProblem::none;
    for (;;) {
        stream.next_out = block;
        stream.avail_out = sizeof block;
        int result = BZ2_bzDecompress(&stream);
        // What this call produced is appended before the result is judged, so the bytes of the
        // final call are kept too.
        out.append(block, sizeof block - stream.avail_out);
        if (out.size() > limit) problem = BatchProblem::too_large;
        else if (result == BZ_STREAM_END) break;
        // BZ_OK with nothing left to read and room to spare: the stream was cut off.
        else if (result != BZ_OK || (stream.avail_in == 0 && stream.avail_out > 0)) problem = BatchProblem::not_bzip2;
        if (problem != BatchProblem::none) break;
    }
    BZ2_bzDecompressEnd(&stream);
    return problem;
}

// An empty list gives no names. "a**b" gives an empty name between the stars, and a trailing "*"
// gives an empty last name.
std::vector<std::string> split_names(const std::string &list) {
    std::vector<std::string> names;
    if (list.empty()) return names;
    for (std::size_t start = 0;;) {
        std::size_t end = list.find('*', start);
        names.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return names;
        start = end + 1;
    }
}

}  // namespace

BatchNames read_batch_names(std::string_view form_body, std::size_t limit) {
    BatchNames batch;
    std::optional<std::string> compressed = form_field(form_body, "files");
    if (!compressed) {
        batch.problem = BatchProblem::no_files_field;
        return batch;
    }
    std::string list;
    batch.problem = bunzip2_bounded(*compressed, limit, list);
    // Names stay empty whenever a problem is set.
    if (batch.problem == BatchProblem::none) batch.names = split_names(list);
    return batch;
}
