// The protocol's cryptography on Windows: MD5 and SHA-256 from the system's
// providers (BCrypt, which uses the processor's SHA instructions), Ed25519 and
// BLAKE2b from Monocypher, base64 from CryptoAPI.
#include "Protocol/CryptoBackend.h"
#include "Protocol/Digest.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <monocypher-ed25519.h>
#include <monocypher.h>

#include <cstdio>
#include <cstdlib>

namespace protocol {

namespace {

// Each digest length in bytes maps to a BCrypt algorithm: 16 to MD5, 20 to SHA-1, 32 to SHA-256.
// Any other size has only this declaration and fails to link.
template <std::size_t Size> const wchar_t *algorithm();
template <> const wchar_t *algorithm<16>() { return BCRYPT_MD5_ALGORITHM; }
template <> const wchar_t *algorithm<32>() { return BCRYPT_SHA256_ALGORITHM; }
template <> const wchar_t *algorithm<20>() { return BCRYPT_SHA1_ALGORITHM; }

// One provider per algorithm for the life of the process; hashes made from it
// may be used on any thread.
template <std::size_t Size> BCRYPT_ALG_HANDLE provider() {
    // A function-local static is initialised once, even when several threads arrive together.
    // BCRYPT_HASH_REUSABLE_FLAG lets a finished hash start over without being recreated.
    static const BCRYPT_ALG_HANDLE handle = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, algorithm<Size>(), nullptr, BCRYPT_HASH_REUSABLE_FLAG)))
            crypto::internal_error("digest provider unavailable");
        return opened;
    }();
    return handle;
}

}  // namespace

// Each Hasher owns one hash object, created from the shared provider of its size and destroyed
// with it.
template <std::size_t Size> struct Hasher<Size>::Context {
    BCRYPT_HASH_HANDLE hash = nullptr;
    Context() {
        if (!BCRYPT_SUCCESS(BCryptCreateHash(provider<Size>(), &hash, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG)))
            crypto::internal_error("digest initialisation failed");
    }
    ~Context() { BCryptDestroyHash(hash); }
};

template <std::size_t Size> Hasher<Size>::Hasher() : context_(std::make_unique<Context>()) {}

template <std::size_t Size> Hasher<Size>::~Hasher() = default;

// Every update is counted before hashing. The data goes in pieces of at most 0x40000000 bytes (1
// GiB) because BCryptHashData takes a 32-bit ULONG length. For example, 3 GiB is passed as three 1
// GiB pieces.
template <std::size_t Size> void Hasher<Size>::update(const void *data, std::size_t size) {
    count_hashed(Size, size);
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(BCryptHashData(context_->hash, const_cast<PUCHAR>(bytes), piece, 0)))
            crypto::internal_error("digest failed");
        bytes += piece;
        size -= piece;
    }
}

// A reusable hash starts afresh once finished.
template <std::size_t Size> DigestBytes<Size> Hasher<Size>::finish() {
    // The output buffer is exactly Size bytes, the length the algorithm chosen for Size produces.
    DigestBytes<Size> digest{};
    if (!BCRYPT_SUCCESS(BCryptFinishHash(context_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0)))
        crypto::internal_error("digest failed");
    return digest;
}

// The template is defined in this file, so only these three sizes are compiled for use elsewhere.
template class Hasher<16>;
template class Hasher<20>;
template class Hasher<32>;

namespace crypto {

bool ed25519_verify(const std::array<std::uint8_t, 32> &public_key, const std::array<std::uint8_t, 64> &signature,
                    std::string_view message) {
    // Ed25519 proper, over SHA-512, as minisign signs (Monocypher's own EdDSA hashes with BLAKE2b).
    return crypto_ed25519_check(signature.data(), public_key.data(),
                                reinterpret_cast<const std::uint8_t *>(message.data()), message.size()) == 0;
}

struct Blake2b512::Context {
    crypto_blake2b_ctx state;
};

// 64 is the digest length in bytes, which is 512 bits. Initialisation happens only here, not after
// finish.
Blake2b512::Blake2b512() : context_(std::make_unique<Context>()) { crypto_blake2b_init(&context_->state, 64); }

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::string_view bytes) {
    crypto_blake2b_update(&context_->state, reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

std::array<std::uint8_t, 64> Blake2b512::finish() {
    std::array<std::uint8_t, 64> digest{};
    crypto_blake2b_final(&context_->state, digest.data());
    return digest;
}

// The first call, with no buffer, asks for the length. The second writes the text and sets length
// to the characters written, which the resize keeps. Empty input returns an empty string without
// any call. CRYPT_STRING_NOCRLF keeps the text on one line.
std::string base64_encode(std::string_view bytes) {
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto *data = reinterpret_cast<const BYTE *>(bytes.data());
    DWORD length = 0;
    if (bytes.empty() || !CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &length))
        return {};
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, text.data(), &length)) return {};
    text.resize(length);
    return text;
}

// The decoded length is asked for first, then the bytes are written into a buffer of that size. If
// either call rejects the text, the result is nullopt, not partial bytes.
std::optional<std::string> base64_decode_checked(std::string_view text) {
    DWORD length = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &length,
                              nullptr, nullptr))
        return std::nullopt;
    std::string bytes(length, '\0');
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE *>(bytes.data()), &length, nullptr, nullptr))
        return std::nullopt;
    // The second call reports how many bytes it actually wrote, and the buffer is cut to that
    // count.
    bytes.resize(length);
    return bytes;
}

}  // namespace crypto

}  // namespace protocol
