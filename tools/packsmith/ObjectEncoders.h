#pragma once
// A file compressed into one object as its bytes arrive, in any codec of the
// protocol's table: an encoder for each row.
#include "PosixFile.h"

#include "Protocol/Codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace packsmith {

class ObjectEncoder {
public:
    virtual ~ObjectEncoder() = default;
    virtual void write(const char *data, std::size_t size) = 0;
    // Ends the stream; returns the object's size in bytes.
    virtual std::uint64_t finish() = 0;
};

// An encoder writing into `out` a file of `content_size` bytes.
std::unique_ptr<ObjectEncoder> make_encoder(protocol::Codec codec, OutputFile &out, std::uint64_t content_size);

}  // namespace packsmith
