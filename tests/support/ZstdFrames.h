#pragma once
// zstd frames as an update server sends them, made with libzstd: objects, and
// patches made against the file a player has now.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ZstdOptions {
    int window_log = 0;         // 0: the library's choice for the content
    bool content_size = true;   // false: the frame leaves its size unsaid, so it keeps the window asked for
    bool checksum = false;
};

std::string zstd_compress(const std::string &data, const ZstdOptions &options = {});
// A zstd-frames object: frames of `frame_content` bytes of data one after another, the last one the rest.
std::string zstd_frames_compress(const std::string &data, std::size_t frame_content);

// `to` with `from` as reference prefix, long-distance matching and a window
// that reaches from the end of `to` back to the start of `from`.
std::string zstd_patch(const std::string &from, const std::string &to, bool checksum = false);

struct ZstdFrameFacts {
    std::uint64_t content_size = 0;  // as pledged in the header
    std::uint64_t window_size = 0;   // what a decoder must hold back
    bool one_frame = false;          // the data is exactly one frame, nothing after it
};
// The header facts of the frame at the start of `data`; throws when there is none.
ZstdFrameFacts zstd_frame_facts(std::string_view data);
// Each frame of data made of whole frames one after another (a zstd-frames
// object), as the bytes of the frame; throws when data ends inside one.
std::vector<std::string_view> zstd_frames_of(std::string_view data);
// The window the frame's header asks the decoder for.
inline std::uint64_t zstd_window_size(const std::string &frame) { return zstd_frame_facts(frame).window_size; }
// The content of data that must be exactly one zstd frame; throws otherwise.
std::string unzstd(std::string_view data);

// The frame with its first block's type set to the reserved value: damage that
// every decoder must refuse, whatever the block held.
std::string with_reserved_block(std::string frame);
