#pragma once
// An image pack read back: the scrambled resource proved intact by its seal,
// then its index walked. Every front end decodes the PNG bytes it hands out
// with its own toolkit.
#include "SkinPack/PackFormat.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pack_format {

class PackReader {
public:
    // Takes the pack as it is stored (scrambled data, then the digest). False,
    // and the reader empty, when the bytes are damaged or malformed.
    bool load(std::span<const std::uint8_t> resource);

    bool has(std::int32_t id) const { return find(id) != nullptr; }
    // The bytes from image `id` to the end of the images: a PNG decoder stops
    // at the image's own end. Empty when no record has that identifier.
    std::span<const std::uint8_t> bytes_of(std::int32_t id) const;

    // Records in reading order: the one nearest the end of the data first.
    const std::vector<TEntry> &entries() const { return entries_; }
    std::span<const std::uint8_t> data() const { return data_; }

private:
    bool read_index();
    const TEntry *find(std::int32_t id) const;

    std::vector<std::uint8_t> data_;  // unscrambled, index included
    std::vector<TEntry> entries_;
};

}  // namespace pack_format
