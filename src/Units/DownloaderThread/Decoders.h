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
    enum class State { Going, Ended, NotThisFormat, Damaged };
    struct Step {
        State state = State::Going;
        std::size_t used = 0, made = 0;  // input taken, output written (nothing of damaged data)
        // The result in bzip2's terms, which the engine's retry rule reads (any
        // other codec's failure is BZ_DATA_ERROR).
        int bz_result = BZ_OK;
    };
    virtual ~StreamDecoder() = default;
    virtual Step decode(const char *in, std::size_t in_size, char *out, std::size_t out_size) = 0;
};

std::unique_ptr<StreamDecoder> make_decoder(protocol::Codec codec);

// The most bytes an honest object of `decoded_size` bytes takes in `codec`: the
// codec's own worst case (data that does not compress) and a little for its
// frame. A stream that goes on beyond it is damaged however well it decodes: an
// endless run of empty blocks would otherwise hold a transfer forever.
std::uint64_t most_compressed_size(protocol::Codec codec, std::uint64_t decoded_size);

}  // namespace engine
