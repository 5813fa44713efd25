// The window a level picks (ZSTD_getCParams) and the window's bounds are in
// libzstd's advanced section, which the shared library exports too.
#define ZSTD_STATIC_LINKING_ONLY
#include "ZstdWriter.h"

#include "Protocol/Batch.h"
#include "Protocol/Codec.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace packsmith {

namespace {

// Measured on 64 MiB on one core: text 81 MB/s at ratio 0.098 (level 6: 165 MB/s,
// 0.102), a shared library 27 MB/s at 0.319 (level 6: 55 MB/s, 0.338), random
// bytes 150 MB/s. bzip2 -9, which publish runs on the same bytes anyway, does
// 14 MB/s; every player downloads the object, so the smaller one is worth it.
constexpr int compression_level = 9;

int bits_to_hold(std::uint64_t size) {
    int bits = 0;
    while (bits < 63 && (std::uint64_t{1} << bits) < size) ++bits;
    return bits;
}

void check(std::size_t result, const OutputFile &out) {
    if (ZSTD_isError(result))
        throw std::runtime_error(out.path().string() + ": zstd: " + ZSTD_getErrorName(result));
}

}  // namespace

ZstdFrameSettings object_frame(std::uint64_t content_size) {
    ZstdFrameSettings settings;
    settings.level = compression_level;
    const ZSTD_compressionParameters chosen = ZSTD_getCParams(compression_level, content_size, 0);
    settings.window_log = std::min(static_cast<int>(chosen.windowLog), protocol::zstd_window_log_max);
    return settings;
}

ZstdFrameSettings object_frames(std::uint64_t content_size) {
    ZstdFrameSettings settings = object_frame(std::min(content_size, protocol::zstd_frame_content_max));
    settings.frame_content = protocol::zstd_frame_content_max;
    return settings;
}

ZstdFrameSettings patch_frame(std::string_view base, std::uint64_t content_size) {
    ZstdFrameSettings settings;
    settings.level = compression_level;
    // A match reaches back across the rest of the new version and the base: a
    // window as large as the larger one finds the base's bytes where the new
    // version still has them.
    settings.window_log = std::clamp(bits_to_hold(std::max<std::uint64_t>(base.size(), content_size)),
                                     ZSTD_WINDOWLOG_MIN, ZSTD_WINDOWLOG_MAX);
    settings.long_distance = true;
    settings.prefix = base;
    return settings;
}

ZstdWriter::ZstdWriter(OutputFile &out, std::uint64_t content_size, const ZstdFrameSettings &settings)
    : out_(out), context_(ZSTD_createCCtx()), buffer_(ZSTD_CStreamOutSize()) {
    if (!context_) throw std::runtime_error(out.path().string() + ": zstd compressor cannot start");
    try {
        check(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, settings.level), out_);
        check(ZSTD_CCtx_setParameter(context_, ZSTD_c_windowLog, settings.window_log), out_);
        check(ZSTD_CCtx_setParameter(context_, ZSTD_c_enableLongDistanceMatching, settings.long_distance ? 1 : 0), out_);
        frame_content_ = settings.frame_content;
        const std::uint64_t first = frame_content_ ? std::min(content_size, frame_content_) : content_size;
        in_frame_ = first;
        left_ = content_size - first;
        check(ZSTD_CCtx_setPledgedSrcSize(context_, first), out_);
        if (!settings.prefix.empty())
            check(ZSTD_CCtx_refPrefix(context_, settings.prefix.data(), settings.prefix.size()), out_);
    } catch (...) {
        ZSTD_freeCCtx(context_);
        throw;
    }
}

ZstdWriter::~ZstdWriter() { ZSTD_freeCCtx(context_); }

void ZstdWriter::run(ZSTD_inBuffer &input, ZSTD_EndDirective mode) {
    for (;;) {
        ZSTD_outBuffer output{buffer_.data(), buffer_.size(), 0};
        const std::size_t left = ZSTD_compressStream2(context_, &output, &input, mode);
        check(left, out_);
        out_.write(buffer_.data(), output.pos);
        written_ += output.pos;
        if (mode == ZSTD_e_end ? left == 0 : input.pos == input.size) return;
    }
}

void ZstdWriter::write(const char *data, std::size_t size) {
    if (!frame_content_) {
        ZSTD_inBuffer input{data, size, 0};
        run(input, ZSTD_e_continue);
        return;
    }
    // A file that grew while it was read goes into the last frame, which then
    // fails its pledge, as a single frame would.
    while (size > 0) {
        const std::size_t piece = left_ == 0 ? size : static_cast<std::size_t>(std::min<std::uint64_t>(size, in_frame_));
        ZSTD_inBuffer input{data, piece, 0};
        run(input, ZSTD_e_continue);
        in_frame_ -= std::min<std::uint64_t>(in_frame_, piece);
        data += piece;
        size -= piece;
        end_frame_if_full();
    }
}

void ZstdWriter::end_frame_if_full() {
    if (in_frame_ > 0 || left_ == 0) return;
    ZSTD_inBuffer nothing{nullptr, 0, 0};
    run(nothing, ZSTD_e_end);
    in_frame_ = std::min(left_, frame_content_);
    left_ -= in_frame_;
    check(ZSTD_CCtx_setPledgedSrcSize(context_, in_frame_), out_);
}

std::uint64_t ZstdWriter::finish() {
    ZSTD_inBuffer nothing{nullptr, 0, 0};
    run(nothing, ZSTD_e_end);
    return written_;
}

}  // namespace packsmith
