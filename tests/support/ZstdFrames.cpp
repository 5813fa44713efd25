/*
 * Builds zstd frames with chosen header fields for tests: single frames, a run of frames, patches
 * against a prefix, and a frame with a reserved block type. It also reads a frame's header facts,
 * splits concatenated frames and decodes one frame of known size. Every library result goes
 * through check(), which turns an error code into an exception.
 */
#include "ZstdFrames.h"

// For the frame header's fields and ZSTD_WINDOWLOG_MIN.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {

void check(std::size_t result) {
    if (ZSTD_isError(result)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(result));
}

// Given in one call with ZSTD_e_continue and ended by another, the content's
// size is known to the compressor only when pledged.
std::string compress(ZSTD_CCtx *context, const std::string &data) {
    std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    ZSTD_inBuffer input{data.data(), data.size(), 0};
    check(ZSTD_compressStream2(context, &output, &input, ZSTD_e_continue));
    std::size_t left;
    // ZSTD_e_end returns how much is still to flush, so the loop runs until that reaches 0.
    do check(left = ZSTD_compressStream2(context, &output, &input, ZSTD_e_end));
    while (left != 0);
    // Frees the context it is given, so callers must not use it afterwards.
    ZSTD_freeCCtx(context);
    out.resize(output.pos);
    return out;
}

}  // namespace

std::string zstd_compress(const std::string &data, const ZstdOptions &options) {
    ZSTD_CCtx *context = ZSTD_createCCtx();
    // A zero window_log keeps the library's default.
    if (options.window_log) check(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, options.window_log));
    check(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, options.checksum));
    if (options.content_size) check(ZSTD_CCtx_setPledgedSrcSize(context, data.size()));
    return compress(context, data);
}

std::string zstd_frames_compress(const std::string &data, std::size_t frame_content) {
    std::string frames;
    // Always yields at least one frame, even for empty data: 10 bytes with frame_content 4 give
    // frames of 4, 4 and 2.
    for (std::size_t at = 0; at < data.size() || frames.empty(); at += frame_content)
        frames += zstd_compress(data.substr(at, frame_content));
    return frames;
}

std::string zstd_patch(const std::string &from, const std::string &to, bool checksum) {
    ZSTD_CCtx *context = ZSTD_createCCtx();
    // The window is 2 to the bit width of both sizes together: 1000 and 1000 give 11 bits, 2048
    // bytes, a window that covers both.
    const int window_log = std::max<int>(ZSTD_WINDOWLOG_MIN, std::bit_width(from.size() + to.size()));
    check(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, window_log));
    check(ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1));
    check(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum));
    check(ZSTD_CCtx_setPledgedSrcSize(context, to.size()));
    // The prefix applies only to the next frame, the one compress() makes.
    check(ZSTD_CCtx_refPrefix(context, from.data(), from.size()));
    return compress(context, to);
}

ZstdFrameFacts zstd_frame_facts(std::string_view data) {
    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader(&header, data.data(), data.size()) != 0 || header.frameType != ZSTD_frame)
        throw std::runtime_error("no zstd frame header");
    ZstdFrameFacts facts;
    facts.content_size = header.frameContentSize;
    facts.window_size = header.windowSize;
    // True when the first frame spans all of data.
    facts.one_frame = ZSTD_findFrameCompressedSize(data.data(), data.size()) == data.size();
    return facts;
}

std::vector<std::string_view> zstd_frames_of(std::string_view data) {
    std::vector<std::string_view> frames;
    while (!data.empty()) {
        // check() throws on a truncated or damaged frame.
        const std::size_t size = ZSTD_findFrameCompressedSize(data.data(), data.size());
        check(size);
        frames.push_back(data.substr(0, size));
        data.remove_prefix(size);
    }
    return frames;
}

std::string unzstd(std::string_view data) {
    const ZstdFrameFacts facts = zstd_frame_facts(data);
    // The exact output size must be known in advance to size content.
    if (!facts.one_frame || facts.content_size == ZSTD_CONTENTSIZE_UNKNOWN)
        throw std::runtime_error("not one zstd frame of known size");
    std::string content(facts.content_size, '\0');
    const std::size_t size = ZSTD_decompress(content.data(), content.size(), data.data(), data.size());
    if (ZSTD_isError(size) || size != content.size()) throw std::runtime_error("not a whole zstd frame");
    return content;
}

std::string with_reserved_block(std::string frame) {
    const std::size_t header = ZSTD_frameHeaderSize(frame.data(), frame.size());
    check(header);
    // A block header's low bit ends the frame; the next two are the block type.
    frame.at(header) |= 0x06;
    return frame;
}
