#pragma once
// The cryptography under the digests and the list signature, from the
// platform's own library: libcrypto on Linux (CryptoOpenSsl.cpp); the system's
// providers and Monocypher on Windows (src/Platform/windows). The Hasher
// template of Digest.h is defined there too.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::crypto {

// Ends the process: a digest that cannot be set up or fed is not something
// input can cause.
[[noreturn]] void internal_error(const char *what);

bool ed25519_verify(const std::array<std::uint8_t, 32> &public_key, const std::array<std::uint8_t, 64> &signature,
                    std::string_view message);
std::array<std::uint8_t, 64> blake2b_512(std::string_view message);
// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);
// The bytes of a text that is already known to be standard base64 (a multiple
// of four letters, padding only at its end), padding left out; nullopt when the
// library refuses it.
std::optional<std::string> base64_decode_checked(std::string_view text);

}  // namespace protocol::crypto
