// The protocol's cryptography from libcrypto.
#include "Protocol/CryptoBackend.h"
#include "Protocol/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace protocol {

namespace {

// The digest is chosen by size: 16 bytes is MD5, 32 is SHA-256 and 20 is SHA-1; no other Size is
// defined.
template <std::size_t Size> const EVP_MD *algorithm();
template <> const EVP_MD *algorithm<16>() { return EVP_md5(); }
template <> const EVP_MD *algorithm<32>() { return EVP_sha256(); }
template <> const EVP_MD *algorithm<20>() { return EVP_sha1(); }

}  // namespace

// Owns the libcrypto context; start is run at construction and again after each finish.
template <std::size_t Size> struct Hasher<Size>::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    void start() {
        // A null context from a failed allocation also ends the process.
        if (!md || EVP_DigestInit_ex(md.get(), algorithm<Size>(), nullptr) != 1)
            crypto::internal_error("digest initialisation failed");
    }
};

template <std::size_t Size> Hasher<Size>::Hasher() : context_(std::make_unique<Context>()) { context_->start(); }

template <std::size_t Size> Hasher<Size>::~Hasher() = default;

template <std::size_t Size> void Hasher<Size>::update(const void *data, std::size_t size) {
    // Every call is counted, whatever its size, before it is hashed.
    count_hashed(Size, size);
    if (size > 0 && EVP_DigestUpdate(context_->md.get(), data, size) != 1) crypto::internal_error("digest failed");
}

template <std::size_t Size> DigestBytes<Size> Hasher<Size>::finish() {
    DigestBytes<Size> digest{};
    unsigned int length = 0;
    // A length other than Size bytes would leave the digest partly unwritten, so it ends the
    // process.
    if (EVP_DigestFinal_ex(context_->md.get(), digest.data(), &length) != 1 || length != digest.size())
        crypto::internal_error("digest failed");
    // Reinitialising lets the same Hasher digest a new run of bytes, as the header promises.
    context_->start();
    return digest;
}

// The members are defined in this file, so only these three sizes exist for callers.
template class Hasher<16>;
template class Hasher<20>;
template class Hasher<32>;

namespace crypto {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// A key or context that cannot be made returns false, like a bad signature, so callers cannot tell
// the two apart.
bool ed25519_verify(const std::array<std::uint8_t, 32> &public_key, const std::array<std::uint8_t, 64> &signature,
                    std::string_view message) {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    if (!pkey || !context) return false;
    // Ed25519 takes no separate digest (null md) and is checked one-shot by EVP_DigestVerify over
    // the whole message.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
}

struct Blake2b512::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Blake2b512::Blake2b512() : context_(std::make_unique<Context>()) {
    if (!context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_blake2b512(), nullptr) != 1)
        internal_error("digest initialisation failed");
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::string_view bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(context_->md.get(), bytes.data(), bytes.size()) != 1)
        internal_error("digest failed");
}

// Unlike Hasher::finish, nothing is reinitialised, so the hasher is spent.
std::array<std::uint8_t, 64> Blake2b512::finish() {
    std::array<std::uint8_t, 64> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_->md.get(), digest.data(), &size) != 1 || size != digest.size())
        internal_error("digest failed");
    return digest;
}

std::string base64_encode(std::string_view bytes) {
    // Four letters per three bytes rounded up, plus one for the NUL that EVP_EncodeBlock writes: 5
    // bytes give 4*((5+2)/3) = 8, plus 1 is 9; written is 8, so the resize drops the NUL.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()),
                                        reinterpret_cast<const unsigned char *>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::optional<std::string> base64_decode_checked(std::string_view text) {
    // EVP_DecodeBlock counts padding as bytes: they are taken off its result.
    std::string bytes(text.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                                        reinterpret_cast<const unsigned char *>(text.data()),
                                        static_cast<int>(text.size()));
    // A negative result means libcrypto refused the text.
    if (written < 0 || static_cast<std::size_t>(written) != bytes.size()) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    bytes.resize(bytes.size() - padding);
    return bytes;
}

}  // namespace crypto

}  // namespace protocol
