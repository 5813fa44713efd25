#include "Decoders.h"

#include <zstd.h>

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

class Bzip2Decoder final : public StreamDecoder {
public:
    Bzip2Decoder() {
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) internal_error("bzip2 initialisation failed");
    }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

    Step decode(const char *in, std::size_t in_size, char *out, std::size_t out_size) override {
        const auto offered = static_cast<unsigned>(std::min<std::size_t>(in_size, UINT_MAX));
        stream_.next_in = const_cast<char *>(in);
        stream_.avail_in = offered;
        stream_.next_out = out;
        stream_.avail_out = static_cast<unsigned>(out_size);
        Step step;
        step.bz_result = BZ2_bzDecompress(&stream_);
        step.used = offered - stream_.avail_in;
        step.made = out_size - stream_.avail_out;
        if (step.bz_result == BZ_STREAM_END) step.state = State::Ended;
        else if (step.bz_result == BZ_DATA_ERROR_MAGIC) step.state = State::NotThisFormat;
        else if (step.bz_result != BZ_OK) step.state = State::Damaged;
        return step;
    }

private:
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

class ZstdDecoder final : public StreamDecoder {
public:
    ZstdDecoder() : context_(spare_zstd().take()) {
        if (context_)
            ZSTD_DCtx_reset(context_, ZSTD_reset_session_and_parameters);
        else
            context_ = ZSTD_createDCtx();
        if (!context_ || ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, object_window_log_max)))
            internal_error("zstd initialisation failed");
    }
    ~ZstdDecoder() override { spare_zstd().give(context_); }
    ZstdDecoder(const ZstdDecoder &) = delete;
    ZstdDecoder &operator=(const ZstdDecoder &) = delete;

    // The frame ends where ZSTD_decompressStream returns 0; it reads nothing past
    // it, so what follows is the next entry's, as after BZ_STREAM_END.
    Step decode(const char *in, std::size_t in_size, char *out, std::size_t out_size) override {
        ZSTD_inBuffer input{in, in_size, 0};
        ZSTD_outBuffer output{out, out_size, 0};
        const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
        Step step;
        step.used = input.pos;
        if (ZSTD_isError(result)) {
            // Damaged data, as the bzip2 decoder would name it, so that the player reads the same message.
            step.state = State::Damaged;
            step.bz_result = BZ_DATA_ERROR;
            return step;
        }
        step.made = output.pos;
        if (result == 0) {
            step.state = State::Ended;
            step.bz_result = BZ_STREAM_END;
        }
        return step;
    }

private:
    ZSTD_DCtx *context_;
};

}  // namespace

std::unique_ptr<StreamDecoder> make_decoder(protocol::Codec codec) {
    switch (codec) {
    case protocol::Codec::zstd: return std::make_unique<ZstdDecoder>();
    case protocol::Codec::bzip2: return std::make_unique<Bzip2Decoder>();
    }
    return nullptr;
}

std::uint64_t most_compressed_size(protocol::Codec codec, std::uint64_t decoded_size) {
    // Room for a frame's header and checksum, and for an encoder less tight than
    // the codec's own bound assumes.
    constexpr std::uint64_t frame_room = 1024;
    switch (codec) {
    case protocol::Codec::zstd:
        return ZSTD_compressBound(static_cast<std::size_t>(decoded_size)) + frame_room;
    case protocol::Codec::bzip2:
        // bzip2's own rule for its output buffer: 1 % more than the input, and 600 bytes.
        return decoded_size + decoded_size / 100 + 600 + frame_room;
    }
    return decoded_size;
}

}  // namespace engine
