#pragma once
// The digests of the update list: MD5 of every file's uncompressed bytes, which
// every list gives, and SHA-256, which a signed list adds (MD5 alone cannot
// prove that a file is the one the operator published).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

template <std::size_t Size> using DigestBytes = std::array<std::uint8_t, Size>;
using Md5 = DigestBytes<16>;
using Sha256 = DigestBytes<32>;

// Two hexadecimal digits per byte, either case, byte 0 first; nothing else is a digest.
template <std::size_t Size> std::optional<DigestBytes<Size>> parse_hex(std::string_view text);
inline std::optional<Md5> parse_md5_hex(std::string_view text) { return parse_hex<16>(text); }
inline std::optional<Sha256> parse_sha256_hex(std::string_view text) { return parse_hex<32>(text); }
// Lower-case hexadecimal digits.
template <std::size_t Size> std::string to_hex(const DigestBytes<Size> &digest);
// An MD5 as the list and the objects' names write it: 32 lower-case hexadecimal digits.
bool is_md5_text(std::string_view text);

// A digest computed over bytes that arrive in pieces (libcrypto underneath).
template <std::size_t Size> class Hasher {
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    void update(const void *data, std::size_t size);
    // The digest of everything given since construction or the last finish; starts afresh.
    DigestBytes<Size> finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};
using Md5Hasher = Hasher<16>;
using Sha256Hasher = Hasher<32>;
// The skin pack's seal (not a digest of the protocol).
using Sha1Hasher = Hasher<20>;

// The bytes given to every hasher of each kind since the process started: what
// a test reads to see that a file's bytes are hashed once, by one digest.
struct HashedBytes {
    std::uint64_t md5 = 0, sha256 = 0;
};
HashedBytes hashed_bytes();
// Called by each Hasher's update.
void count_hashed(std::size_t digest_size, std::size_t bytes);

}  // namespace protocol
