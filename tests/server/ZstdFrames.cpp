// The frame header is read with libzstd's advanced API, the one place where
// the window a frame needs is told.
#define ZSTD_STATIC_LINKING_ONLY
#include "ZstdFrames.h"

#include <zstd.h>

#include <stdexcept>

// ZSTD_getFrameHeader returns nonzero both on error and when the header needs more bytes, so a
// truncated header throws as well; a skippable frame throws too.
ZstdFrameFacts zstd_frame_facts(std::string_view data) {
    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader(&header, data.data(), data.size()) != 0 || header.frameType != ZSTD_frame)
        throw std::runtime_error("no zstd frame header");
    ZstdFrameFacts facts;
    facts.content_size = header.frameContentSize;
    facts.window_size = header.windowSize;
    // Holds only when the first frame's compressed size is the whole input, so trailing bytes or a
    // second frame make it false.
    facts.one_frame = ZSTD_findFrameCompressedSize(data.data(), data.size()) == data.size();
    return facts;
}

std::string unzstd(std::string_view data) {
    const ZstdFrameFacts facts = zstd_frame_facts(data);
    // The pledged content size sizes the output buffer, so an unknown size is refused, and
    // decompression must then fill exactly that many bytes.
    if (!facts.one_frame || facts.content_size == ZSTD_CONTENTSIZE_UNKNOWN)
        throw std::runtime_error("not one zstd frame of known size");
    std::string content(facts.content_size, '\0');
    const std::size_t size = ZSTD_decompress(content.data(), content.size(), data.data(), data.size());
    if (ZSTD_isError(size) || size != content.size()) throw std::runtime_error("not a whole zstd frame");
    return content;
}

std::string zstd_compress(std::string_view content) {
    // ZSTD_compressBound is the worst case, so the single call cannot run short of room; it
    // compresses at level 3, then the string is trimmed to the frame.
    std::string frame(ZSTD_compressBound(content.size()), '\0');
    const std::size_t size = ZSTD_compress(frame.data(), frame.size(), content.data(), content.size(), 3);
    if (ZSTD_isError(size)) throw std::runtime_error(ZSTD_getErrorName(size));
    frame.resize(size);
    return frame;
}
