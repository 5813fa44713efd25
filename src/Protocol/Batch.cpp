/*
 * Builds and reads batch requests, in which many list paths are asked for in one form body. The
 * sender joins the names with '*', bzip2-compresses them, percent-encodes the result into a
 * "files" field and adds a "=1" field for each codec it welcomes. The reader finds those fields
 * (the last one counts), unpacks within a size limit, splits the names and drops repeats that
 * differ only in case or slash. Beside this, the file forms object and patch names and their
 * addresses, and builds and parses "missing" answers.
 */
#include "Protocol/Batch.h"

#include "Protocol/CaseFold.h"
#include "Protocol/Digest.h"

#include <bzlib.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <unordered_set>

namespace protocol {

namespace {

// These are the URL unreserved characters, which are sent as they are; every other byte is
// escaped.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Searching resumes after the inserted text, so a replacement is never scanned again. For example,
// "%2F%2F" becomes "//".
void replace_all(std::string &text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Form decoding: "+" is a space, "%XX" a byte; a "%" without two hex digits stays.
std::string form_decode(std::string_view text) {
    // from_chars must consume both hex digits, so "%4G" and a "%" near the end stay literal. For
    // example, "a+b%2Fc" decodes to "a b/c".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = 0;
        const char *digits = text.data() + i + 1;
        if (text[i] == '%' && i + 2 < text.size() && std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2) {
            out += static_cast<char>(byte);
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// A field given more than once counts at its last place, as PHP reads a form,
// so that download.php and packsmith serve answer one body alike.
std::optional<std::string> form_field(std::string_view body, std::string_view key) {
    // Keys are decoded before they are compared. A pair with no "=" gives an empty value, and an
    // absent key gives nullopt. For example, "files=a&files=b" yields "b".
    std::optional<std::string> value;
    while (!body.empty()) {
        std::size_t end = body.find('&');
        std::string_view pair = body.substr(0, end);
        std::size_t equals = pair.find('=');
        if (form_decode(pair.substr(0, equals)) == key)
            value = form_decode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return value;
}

// A few kilobytes of bzip2 can stand for gigabytes, hence the bound while unpacking.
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
        // Each round fills at most one 64 KiB block and appends it before the limit is checked.
        // The output can therefore pass the limit by up to one block before decoding stops.
        int result = BZ2_bzDecompress(&stream);
        out.append(block, sizeof block - stream.avail_out);
        if (out.size() > limit) problem = BatchProblem::too_large;
        else if (result == BZ_STREAM_END) break;
        // BZ_OK with nothing left to read and room to spare: the stream was cut off.
        else if (result != BZ_OK || (stream.avail_in == 0 && stream.avail_out > 0)) problem = BatchProblem::not_bzip2;
        if (problem != BatchProblem::none) break;
    }
    // This runs on every path after a successful init, so the decoder's memory is always released.
    BZ2_bzDecompressEnd(&stream);
    return problem;
}

// Every file beside the list is addressed alike, whatever its ending.
std::string address_of(std::string_view base_address, std::string_view name) {
    // Backslashes become '/' before encoding. For example, "a\b c" encodes to "a%2Fb%20c", and the
    // "%2F" is then turned back, giving "a/b%20c".
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string address = std::string(base_address) + percent_encode(path);
    // Over the whole address, base included: a "%2F" written in the base address
    // has always become "/" too, and addresses must not change under servers.
    replace_all(address, "%2F", "/");
    return address;
}

}  // namespace

// Hex is uppercase and each byte is escaped on its own. For example, a space becomes "%20" and the
// two UTF-8 bytes of é become "%C3%A9". The reserve covers the worst case of three characters per
// byte.
std::string percent_encode(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (is_unreserved(c)) {
            out += byte;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::string object_name(std::string_view list_path, Codec codec) {
    return std::string(list_path) + std::string(row_of(codec).suffix);
}

bool is_object_name(std::string_view name) { return name.ends_with(row_of(base_codec).suffix); }

// Meant for names that is_object_name accepts: the base codec's suffix is removed by its length,
// without checking the text.
std::string_view list_path_of(std::string_view object_name) {
    return object_name.substr(0, object_name.size() - row_of(base_codec).suffix.size());
}

std::string object_address(std::string_view base_address, std::string_view list_path, Codec codec) {
    return address_of(base_address, object_name(list_path, codec));
}

std::string patch_name(std::string_view list_path, std::string_view base_md5) {
    return std::string(list_path) + "." + std::string(base_md5) + std::string(patch_suffix);
}

std::string patch_address(std::string_view base_address, std::string_view list_path, std::string_view base_md5) {
    return address_of(base_address, patch_name(list_path, base_md5));
}

// The tail is a dot, 32 MD5 digits and the patch suffix. The name must be longer than this so the
// list path is not empty. For example, "a.txt." followed by an MD5 and the suffix gives list path
// "a.txt".
std::optional<PatchName> parse_patch_name(std::string_view name) {
    constexpr std::size_t md5_digits = 32;
    const std::size_t tail = 1 + md5_digits + patch_suffix.size();
    if (name.size() <= tail || !name.ends_with(patch_suffix)) return std::nullopt;
    const std::size_t dot = name.size() - tail;
    const std::string_view md5 = name.substr(dot + 1, md5_digits);
    if (name[dot] != '.' || !is_md5_text(md5)) return std::nullopt;
    return PatchName{std::string(name.substr(0, dot)), std::string(md5)};
}

std::string compress_names(std::string_view joined_names) {
    // 1% of the input plus 600 bytes is bzip2's worst-case output size. room comes back holding
    // the real compressed length, and the string is cut to it.
    auto room = static_cast<unsigned int>(static_cast<double>(joined_names.size()) * 1.01 + 1) + 600;
    std::string out(room, '\0');
    int result = BZ2_bzBuffToBuffCompress(out.data(), &room, const_cast<char *>(joined_names.data()),
                                          static_cast<unsigned int>(joined_names.size()), 9, 0, 0);
    if (result != BZ_OK) throw std::runtime_error("BZ2_bzBuffToBuffCompress: " + std::to_string(result));
    out.resize(room);
    return out;
}

std::string batch_body(std::string_view joined_names, CodecSet welcomed) {
    // Codec fields follow the files field in codec_table order, one for each codec that both goes
    // in batches and is welcomed.
    std::string body = "files=" + percent_encode(compress_names(joined_names));
    for (const CodecRow &row : codec_table)
        if (in_batches(row.codec) && welcomed.has(row.codec)) body += "&" + std::string(row.batch_field) + "=1";
    return body;
}

BatchNames read_batch_names(std::string_view form_body, std::size_t limit) {
    BatchNames batch;
    for (const CodecRow &row : codec_table)
        if (in_batches(row.codec) && form_field(form_body, row.batch_field) == "1") batch.welcomed.add(row.codec);
    std::optional<std::string> compressed = form_field(form_body, "files");
    if (!compressed) {
        batch.problem = BatchProblem::no_files_field;
        return batch;
    }
    std::string list;
    batch.problem = bunzip2_bounded(*compressed, limit, list);
    if (batch.problem != BatchProblem::none) return batch;
    // Each repeat key swaps '/' for '\' and folds case, so "Data/A.txt" and "data\a.txt" count
    // once. The first spelling is kept, in its order.
    std::unordered_set<std::string> asked;
    for (std::string &name : split_names(list)) {
        std::string key = name;
        std::replace(key.begin(), key.end(), '/', '\\');
        if (asked.insert(fold_case_utf8(key)).second) batch.names.push_back(std::move(name));
    }
    return batch;
}

std::string join_names(const std::vector<std::string> &names) {
    std::string joined;
    for (const std::string &name : names) {
        if (!joined.empty()) joined += '*';
        joined += name;
    }
    return joined;
}

// Empty input gives no names. Empty parts are kept, so "a**b" gives "a", "", "b".
std::vector<std::string> split_names(std::string_view list) {
    std::vector<std::string> names;
    if (list.empty()) return names;
    for (std::size_t start = 0;;) {
        const std::size_t end = list.find('*', start);
        names.emplace_back(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return names;
        start = end + 1;
    }
}

std::string missing_answer(std::string_view object) { return std::string(missing_word) + " " + std::string(object); }

std::optional<std::string> missing_path(std::string_view answer) {
    // Framing is the word, one separator and the base codec's suffix, whatever those characters
    // are. An answer too short to hold them still counts as missing and gives an empty path, not
    // nullopt.
    if (!answer.starts_with(missing_word)) return std::nullopt;
    // The word, its separator, the name, ".bz2": whatever stands between.
    const std::size_t framing = missing_word.size() + 1 + row_of(base_codec).suffix.size();
    if (answer.size() < framing) return std::string();
    return std::string(answer.substr(missing_word.size() + 1, answer.size() - framing));
}

}  // namespace protocol
