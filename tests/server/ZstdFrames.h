#pragma once
// Reading what publish and the servers hand out in zstd: frames alone, and
// making a frame for a tree that a test builds by hand.
#include <cstdint>
#include <string>
#include <string_view>

struct ZstdFrameFacts {
    std::uint64_t content_size = 0;  // as pledged in the header
    std::uint64_t window_size = 0;   // what a decoder must hold back
    bool one_frame = false;          // the data is exactly one frame, nothing after it
};

// The header facts of the frame at the start of `data`; throws when there is none.
ZstdFrameFacts zstd_frame_facts(std::string_view data);
// The content of data that must be exactly one zstd frame; throws otherwise.
std::string unzstd(std::string_view data);
std::string zstd_compress(std::string_view content);
