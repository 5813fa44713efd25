/*
 * Provides one ObjectEncoder per codec. bzip2 drives libbz2 directly through a reused output
 * buffer, while both zstd codecs wrap ZstdWriter with frame settings from object_frame or
 * object_frames. Callers write blocks in order and then call finish once, which ends the stream
 * and returns the byte count.
 */
#include "ObjectEncoders.h"

#include "ZstdWriter.h"

#include <bzlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace packsmith {

namespace {

constexpr std::size_t block_size = 64 * 1024;

// One bzip2 stream (block size 9) written to a file as the input arrives.
class Bzip2Encoder final : public ObjectEncoder {
public:
    explicit Bzip2Encoder(OutputFile &out) : out_(out), buffer_(block_size) {
        // The arguments are block size 9 (900 kB), verbosity 0, and work factor 0 for the
        // library's default.
        if (BZ2_bzCompressInit(&stream_, 9, 0, 0) != BZ_OK)
            throw std::runtime_error("bzip2 compressor cannot start");
    }
    ~Bzip2Encoder() override { BZ2_bzCompressEnd(&stream_); }
    Bzip2Encoder(const Bzip2Encoder &) = delete;
    Bzip2Encoder &operator=(const Bzip2Encoder &) = delete;

    void write(const char *data, std::size_t size) override {
        stream_.next_in = const_cast<char *>(data);
        // avail_in is unsigned, so a block must fit in it; the callers in ObjectFile.cpp pass
        // blocks of at most 64 KB. The loop drains the whole input before returning.
        stream_.avail_in = static_cast<unsigned>(size);
        while (stream_.avail_in > 0) run(BZ_RUN);
    }
    std::uint64_t finish() override {
        // BZ_FINISH answers BZ_FINISH_OK while compressed data remains, so each call drains one
        // buffer until BZ_STREAM_END.
        while (run(BZ_FINISH) != BZ_STREAM_END) {
        }
        return written_;
    }

private:
    int run(int action) {
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<unsigned>(buffer_.size());
        int result = BZ2_bzCompress(&stream_, action);
        if (result < 0) throw std::runtime_error(out_.path().string() + ": bzip2 error " + std::to_string(result));
        // What the call made is written out at once, since the next call reuses the same buffer.
        const std::size_t made = buffer_.size() - stream_.avail_out;
        out_.write(buffer_.data(), made);
        written_ += made;
        return result;
    }

    OutputFile &out_;
    std::vector<char> buffer_;
    bz_stream stream_{};
    std::uint64_t written_ = 0;
};

// A zstd object (one frame, or frames) with the window every launcher accepts.
class ZstdEncoder final : public ObjectEncoder {
public:
    ZstdEncoder(OutputFile &out, std::uint64_t content_size, const ZstdFrameSettings &settings)
        : writer_(out, content_size, settings) {}
    void write(const char *data, std::size_t size) override { writer_.write(data, size); }
    std::uint64_t finish() override { return writer_.finish(); }

private:
    ZstdWriter writer_;
};

}  // namespace

std::unique_ptr<ObjectEncoder> make_encoder(protocol::Codec codec, OutputFile &out, std::uint64_t content_size) {
    switch (codec) {
    case protocol::Codec::zstd: return std::make_unique<ZstdEncoder>(out, content_size, object_frame(content_size));
    case protocol::Codec::zstd_frames:
        return std::make_unique<ZstdEncoder>(out, content_size, object_frames(content_size));
    case protocol::Codec::bzip2: return std::make_unique<Bzip2Encoder>(out);
    }
    // Reached only by a codec value outside the listed cases, since the switch has no default.
    throw std::logic_error("no encoder for a codec of the table");
}

}  // namespace packsmith
