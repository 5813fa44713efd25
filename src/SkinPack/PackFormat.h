#pragma once
// The byte layout of an image pack, shared by the launcher that reads packs and
// by packsmith that writes them, so that the two can never drift apart. No
// toolkit: packsmith and the Win32 window link no Qt.
#include "Protocol/Digest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace pack_format {

inline constexpr std::size_t digest_size = 20;  // SHA-1
inline constexpr std::size_t entry_size = 12;

using Digest = std::array<std::uint8_t, digest_size>;

// One index record of a pack; all fields little-endian on disk.
struct TEntry {
    std::int32_t Id = 0;
    std::uint32_t Info = 0;
    std::uint32_t Offset = 0;
    bool operator==(const TEntry &) const = default;
};

inline Digest sha1(std::span<const std::uint8_t> data) {
    protocol::Sha1Hasher hasher;
    hasher.update(data.data(), data.size());
    return hasher.finish();
}

// Scrambling and unscrambling are the same operation.
inline void apply_key(std::span<std::uint8_t> data, const Digest &key) {
    for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= key[i % digest_size];
}

inline std::uint32_t read_u32(const std::uint8_t *at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline void append_u32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline TEntry read_entry(const std::uint8_t *at) {
    return {static_cast<std::int32_t>(read_u32(at)), read_u32(at + 4), read_u32(at + 8)};
}

inline void append_entry(std::vector<std::uint8_t> &out, const TEntry &entry) {
    append_u32(out, static_cast<std::uint32_t>(entry.Id));
    append_u32(out, entry.Info);
    append_u32(out, entry.Offset);
}

// Plain pack data (images, then index) -> resource bytes: scrambled data and
// the digest of the plain data as trailer.
inline std::vector<std::uint8_t> seal(std::vector<std::uint8_t> plain) {
    const Digest digest = sha1(plain);
    apply_key(plain, digest);
    plain.insert(plain.end(), digest.begin(), digest.end());
    return plain;
}

}  // namespace pack_format
