#pragma once
// The cryptography under the digests and the list signature, from the
// platform's own library: libcrypto on Linux (CryptoOpenSsl.cpp); the system's
// providers and Monocypher on Windows (src/Platform/windows). The Hasher
// template of Digest.h is defined there too.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::crypto {

// Ends the process: a digest that cannot be set up or fed is not something
// input can cause.
[[noreturn]] void internal_error(const char *what);

bool ed25519_verify(const std::array<std::uint8_t, 32> &public_key, const std::array<std::uint8_t, 64> &signature,
                    std::string_view message);
// BLAKE2b-512 over bytes that arrive in pieces.
class Blake2b512 {
public:
    Blake2b512();
    ~Blake2b512();
    Blake2b512(const Blake2b512 &) = delete;
    Blake2b512 &operator=(const Blake2b512 &) = delete;
    void update(std::string_view bytes);
    // The digest of everything given; the hasher is spent.
    std::array<std::uint8_t, 64> finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};
// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);
// The bytes of a text that is already known to be standard base64 (a multiple
// of four letters, padding only at its end), padding left out; nullopt when the
// library refuses it.
std::optional<std::string> base64_decode_checked(std::string_view text);

}  // namespace protocol::crypto
