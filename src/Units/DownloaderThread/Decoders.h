#pragma once
// One entry's compressed stream decoded step by step, whichever codec it came
// in: a decoder for each row of the protocol's codec table.
#include "Protocol/Codec.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class StreamDecoder {
public:
    enum class State {
        Going,
        FrameEnded,  // a frame of a zstd-frames object ended, and more of the file is to come
        Ended,
        NotThisFormat,
        Damaged,
        Overflow,  // the content does not fit the size it has to have
    };
    struct Step {
        State state = State::Going;
        std::size_t used = 0;  // input taken
        // What this step decoded (nothing of damaged data), in the decoder's own
        // memory until its next step: written out from there, never copied first.
        const char *out = nullptr;
        std::size_t made = 0;
        bool more = false;  // output may be waiting that needs no more input
        // The result in bzip2's terms, which the engine's retry rule reads (any
        // other codec's failure is BZ_DATA_ERROR).
        int bz_result = BZ_OK;
    };
    virtual ~StreamDecoder() = default;
    virtual Step decode(const char *in, std::size_t in_size) = 0;
};

// A decoder of `codec` for an entry of `listed_size` bytes (negative: not
// listed), reading a zstd-frames object when `frames`.
std::unique_ptr<StreamDecoder> make_decoder(protocol::Codec codec, std::int64_t listed_size, bool frames);

// The most bytes an honest object of `decoded_size` bytes takes in `codec`
// (in frames, when `frames`): the codec's own worst case (data that does not
// compress) and a little for each frame. A stream that goes on beyond it is
// damaged however well it decodes: an endless run of empty blocks would
// otherwise hold a transfer forever.
std::uint64_t most_compressed_size(protocol::Codec codec, std::uint64_t decoded_size, bool frames);

}  // namespace engine
