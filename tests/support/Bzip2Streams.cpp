/*
 * Wraps libbz2 to decompress one stream from the start of a buffer and report how many bytes it
 * consumed. bunzip2 demands that this stream fill the whole input. BatchAnswerReader keeps a
 * position and moves it past each stream or expected text in turn.
 */
#include "Bzip2Streams.h"

#include <bzlib.h>

#include <stdexcept>

namespace {

// Decompresses the stream at the start of `data`; `used` is how many bytes it took.
std::string decompress_one_stream(std::string_view data, std::size_t &used) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) throw std::runtime_error("bzip2 cannot start");
    stream.next_in = const_cast<char *>(data.data());
    stream.avail_in = static_cast<unsigned>(data.size());
    std::string out;
    char block[64 * 1024];
    int result;
    do {
        stream.next_out = block;
        stream.avail_out = sizeof block;
        result = BZ2_bzDecompress(&stream);
        out.append(block, sizeof block - stream.avail_out);
    } while (result == BZ_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    // Bytes consumed, so the caller can step over exactly this stream.
    used = data.size() - stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    // Checked after BZ2_bzDecompressEnd, so the stream state is freed on failure too.
    if (result != BZ_STREAM_END) throw std::runtime_error("not a whole bzip2 stream (" + std::to_string(result) + ")");
    return out;
}

}  // namespace

std::string bunzip2(std::string_view data) {
    std::size_t used = 0;
    std::string content = decompress_one_stream(data, used);
    if (used != data.size()) throw std::runtime_error("bytes after the bzip2 stream");
    return content;
}

std::string BatchAnswerReader::next_stream() {
    std::size_t used = 0;
    std::string content = decompress_one_stream(std::string_view(answer_).substr(position_), used);
    position_ += used;
    return content;
}

bool BatchAnswerReader::next_text_is(std::string_view text) {
    // substr stops at the answer's end, so a remainder shorter than `text` compares unequal and
    // nothing is taken.
    if (std::string_view(answer_).substr(position_, text.size()) != text) return false;
    position_ += text.size();
    return true;
}
