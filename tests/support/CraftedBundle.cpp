/*
 * Writes resource bundles byte by byte: the data blocks come first, then an entry count and the
 * entries, then a footer. Each entry holds a length-prefixed "RCDATA", a zero byte, the id, the
 * offset and the size. The footer holds the "BFRSRC01" tag, the index position and the bundle
 * length. All integers are little-endian, and the payload is placed in front.
 */
#include "CraftedBundle.h"

namespace {

// Low byte first, writing only sizeof(T) bytes, so a negative int32 comes out as its four
// two's-complement bytes.
template <typename T> void put(std::string &out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

}  // namespace

std::string crafted_bundle(const std::string &payload, const std::string &blocks,
                           const std::vector<CraftedEntry> &entries) {
    std::string bundle = blocks;
    // Counted from the bundle's start, not the payload's.
    const std::uint64_t index_at = bundle.size();
    put<std::uint32_t>(bundle, static_cast<std::uint32_t>(entries.size()));
    for (const CraftedEntry &entry : entries) {
        const std::string type = "RCDATA";
        put<std::uint8_t>(bundle, static_cast<std::uint8_t>(type.size()));
        bundle += type;
        put<std::uint8_t>(bundle, 0);
        put<std::int32_t>(bundle, entry.id);
        put<std::uint64_t>(bundle, entry.offset);
        put<std::uint64_t>(bundle, entry.size);
    }
    bundle += "BFRSRC01";
    put<std::uint64_t>(bundle, index_at);
    // The 8 covers this field itself, so the value is the bundle's final length without the
    // payload.
    put<std::uint64_t>(bundle, bundle.size() + 8);
    return payload + bundle;
}

std::string amplifying_bundle(const std::string &payload, std::size_t size, std::size_t repeats) {
    std::vector<CraftedEntry> entries;
    // Ids 1 to repeats all name the same block at offset 0.
    for (std::size_t i = 0; i < repeats; ++i) entries.push_back({static_cast<std::int32_t>(i + 1), 0, size});
    return crafted_bundle(payload, std::string(size, 'x'), entries);
}
