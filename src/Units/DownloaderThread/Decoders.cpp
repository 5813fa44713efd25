#include "Decoders.h"

// For ZSTD_d_stableOutBuffer, which the shared library takes as any other parameter.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

namespace {

[[noreturn]] void internal_error(const char *what) {
    std::fprintf(stderr, "internal error: %s\n", what);
    std::abort();
}

// An object never needs a window beyond protocol::zstd_window_log_max; a frame
// asking for more is no object of ours, and must not make the launcher reserve
// that memory.
constexpr int object_window_log_max = protocol::zstd_window_log_max;

// What a decoder writes into before the bytes go to the file, when it cannot
// decode into a buffer holding a whole frame.
constexpr std::size_t step_size = 65536;

class Bzip2Decoder final : public StreamDecoder {
public:
    Bzip2Decoder() : buffer_(new char[step_size]) {
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) internal_error("bzip2 initialisation failed");
    }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

    Step decode(const char *in, std::size_t in_size) override {
        const auto offered = static_cast<unsigned>(std::min<std::size_t>(in_size, UINT_MAX));
        stream_.next_in = const_cast<char *>(in);
        stream_.avail_in = offered;
        stream_.next_out = buffer_.get();
        stream_.avail_out = static_cast<unsigned>(step_size);
        Step step;
        step.bz_result = BZ2_bzDecompress(&stream_);
        step.used = offered - stream_.avail_in;
        step.out = buffer_.get();
        step.made = step_size - stream_.avail_out;
        step.more = step.made == step_size;
        if (step.bz_result == BZ_STREAM_END) step.state = State::Ended;
        else if (step.bz_result == BZ_DATA_ERROR_MAGIC) step.state = State::NotThisFormat;
        else if (step.bz_result != BZ_OK) step.state = State::Damaged;
        return step;
    }

private:
    std::unique_ptr<char[]> buffer_;
    bz_stream stream_{};
};

// Making a decoder context clears some hundred KiB: for many small objects that
// was a quarter of the launcher's time, so a context is kept for the next
// object. In one guarded pool, not one per thread: MinGW frees a thread's
// thread_local storage before it runs the destructors of what lies in it.
class SpareZstdContexts {
public:
    ~SpareZstdContexts() {
        for (ZSTD_DCtx *context : spare_) ZSTD_freeDCtx(context);
    }
    ZSTD_DCtx *take() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) return nullptr;
        ZSTD_DCtx *context = spare_.back();
        spare_.pop_back();
        return context;
    }
    void give(ZSTD_DCtx *context) {
        {
            std::lock_guard lock(mutex_);
            if (spare_.size() < most) {
                spare_.push_back(context);
                return;
            }
        }
        ZSTD_freeDCtx(context);
    }

private:
    static constexpr std::size_t most = 16;  // more than a phase has transfers
    std::mutex mutex_;
    std::vector<ZSTD_DCtx *> spare_;
};

SpareZstdContexts &spare_zstd() {
    static SpareZstdContexts contexts;
    return contexts;
}

// A frame no bigger than a buffer the launcher can hold is decoded straight
// into that buffer (zstd's stable output), and written from there: zstd then
// keeps no window of its own, and copies nothing into one. That is every frame
// of a zstd-frames object and the object of every file up to that size; the
// one frame of a bigger file's object goes through zstd's window as it must.
class ZstdDecoder final : public StreamDecoder {
public:
    ZstdDecoder(std::int64_t listed_size, bool frames)
        : context_(spare_zstd().take()), listed_size_(listed_size), frames_(frames) {
        if (context_)
            ZSTD_DCtx_reset(context_, ZSTD_reset_session_and_parameters);
        else
            context_ = ZSTD_createDCtx();
        stable_ = frames || (listed_size > 0 && static_cast<std::uint64_t>(listed_size) <= protocol::zstd_frame_content_max);
        if (frames) capacity_ = protocol::zstd_frame_content_max;
        else capacity_ = stable_ ? static_cast<std::size_t>(listed_size) : step_size;
        if (!context_ || ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, object_window_log_max)) ||
            (stable_ && ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_stableOutBuffer, 1))))
            internal_error("zstd initialisation failed");
        buffer_.reset(new char[capacity_]);
    }
    ~ZstdDecoder() override { spare_zstd().give(context_); }
    ZstdDecoder(const ZstdDecoder &) = delete;
    ZstdDecoder &operator=(const ZstdDecoder &) = delete;

    // The frame ends where ZSTD_decompressStream returns 0; it reads nothing past
    // it, so what follows is the next entry's (or the next frame), as after BZ_STREAM_END.
    Step decode(const char *in, std::size_t in_size) override {
        // In stable mode the output is the same buffer, filled on, until the frame ends.
        const std::size_t before = stable_ ? in_frame_ : 0;
        ZSTD_inBuffer input{in, in_size, 0};
        ZSTD_outBuffer output{buffer_.get(), capacity_, before};
        const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
        Step step;
        step.used = input.pos;
        if (ZSTD_isError(result)) {
            // Damaged data, as the bzip2 decoder would name it, so that the player reads the same message.
            step.state = ZSTD_getErrorCode(result) == ZSTD_error_dstSize_tooSmall ? State::Overflow : State::Damaged;
            step.bz_result = BZ_DATA_ERROR;
            return step;
        }
        step.out = buffer_.get() + before;
        step.made = output.pos - before;
        step.more = !stable_ && output.pos == capacity_;
        in_frame_ = output.pos;
        made_ += step.made;
        if (result == 0) {
            in_frame_ = 0;
            const bool whole = !frames_ || listed_size_ < 0 || made_ >= static_cast<std::uint64_t>(listed_size_);
            step.state = whole ? State::Ended : State::FrameEnded;
            if (whole) step.bz_result = BZ_STREAM_END;
        }
        return step;
    }

private:
    ZSTD_DCtx *context_;
    std::int64_t listed_size_;
    bool frames_;
    bool stable_ = false;
    std::size_t capacity_ = 0, in_frame_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t made_ = 0;
};

}  // namespace

std::unique_ptr<StreamDecoder> make_decoder(protocol::Codec codec, std::int64_t listed_size, bool frames) {
    switch (protocol::row_of(codec).stream) {
    case protocol::Codec::zstd_frames:
    case protocol::Codec::zstd: return std::make_unique<ZstdDecoder>(listed_size, frames);
    case protocol::Codec::bzip2: return std::make_unique<Bzip2Decoder>();
    }
    return nullptr;
}

std::uint64_t most_compressed_size(protocol::Codec codec, std::uint64_t decoded_size, bool frames) {
    // Room for a frame's header and checksum, and for an encoder less tight than
    // the codec's own bound assumes.
    constexpr std::uint64_t frame_room = 1024;
    switch (protocol::row_of(codec).stream) {
    case protocol::Codec::zstd_frames:
    case protocol::Codec::zstd: {
        const std::uint64_t frame_count = frames ? decoded_size / protocol::zstd_frame_content_max + 1 : 1;
        return ZSTD_compressBound(static_cast<std::size_t>(decoded_size)) + frame_count * frame_room;
    }
    case protocol::Codec::bzip2:
        // bzip2's own rule for its output buffer: 1 % more than the input, and 600 bytes.
        return decoded_size + decoded_size / 100 + 600 + frame_room;
    }
    return decoded_size;
}

}  // namespace engine
