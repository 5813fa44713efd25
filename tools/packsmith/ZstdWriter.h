#pragma once
// One zstd frame written to a file as its input arrives, the content size
// pledged in the frame header: a launcher knows what is coming before the first
// byte, and a file that changes while it is read fails the frame instead of
// making a wrong one. Or, with `frame_content`, frames of that many bytes of the
// file one after another (the last one the rest), each pledged the same way.
#include "PosixFile.h"

#include <zstd.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace packsmith {

struct ZstdFrameSettings {
    int level = 0;
    int window_log = 0;
    bool long_distance = false;
    // A patch's base, which must stay in place until the frame is finished.
    std::string_view prefix;
    std::uint64_t frame_content = 0;  // 0: the whole file in one frame
};

// A file's zstd object: a window no launcher has to refuse (protocol::zstd_window_log_max).
ZstdFrameSettings object_frame(std::uint64_t content_size);
// A file's zstd-frames object (protocol::Codec::zstd_frames).
ZstdFrameSettings object_frames(std::uint64_t content_size);
// A patch: the frame refers back into `base`, so its window spans the larger version.
ZstdFrameSettings patch_frame(std::string_view base, std::uint64_t content_size);

class ZstdWriter {
public:
    ZstdWriter(OutputFile &out, std::uint64_t content_size, const ZstdFrameSettings &settings);
    ~ZstdWriter();
    ZstdWriter(const ZstdWriter &) = delete;
    ZstdWriter &operator=(const ZstdWriter &) = delete;

    void write(const char *data, std::size_t size);
    // Ends the frame; returns its size in bytes.
    std::uint64_t finish();

private:
    // ZSTD_compressStream2 until it has taken the input (and, at the end, flushed everything).
    void run(ZSTD_inBuffer &input, ZSTD_EndDirective mode);
    // Ends the frame once it holds its share of the file, and pledges the next one's.
    void end_frame_if_full();

    OutputFile &out_;
    ZSTD_CCtx *context_;
    std::vector<char> buffer_;
    std::uint64_t written_ = 0;
    std::uint64_t frame_content_ = 0;
    std::uint64_t left_ = 0;      // of the file, after the current frame's share
    std::uint64_t in_frame_ = 0;  // bytes still to come in the current frame
};

}  // namespace packsmith
