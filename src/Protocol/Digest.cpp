#include "Protocol/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace protocol {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

template <std::size_t Size> std::optional<DigestBytes<Size>> parse_hex(std::string_view text) {
    if (text.size() != 2 * Size) return std::nullopt;
    DigestBytes<Size> digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int high = hex_value(text[2 * i]);
        int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

template <std::size_t Size> std::string to_hex(const DigestBytes<Size> &digest) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest.size());
    for (std::uint8_t b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

bool is_md5_text(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

namespace {

// A digest that cannot be set up or fed is not something input can cause.
[[noreturn]] void internal_error(const char *what) {
    std::fprintf(stderr, "internal error: %s\n", what);
    std::abort();
}

template <std::size_t Size> const EVP_MD *algorithm();
template <> const EVP_MD *algorithm<16>() { return EVP_md5(); }
template <> const EVP_MD *algorithm<32>() { return EVP_sha256(); }

}  // namespace

template <std::size_t Size> struct Hasher<Size>::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    void start() {
        if (!md || EVP_DigestInit_ex(md.get(), algorithm<Size>(), nullptr) != 1)
            internal_error("digest initialisation failed");
    }
};

template <std::size_t Size> Hasher<Size>::Hasher() : context_(std::make_unique<Context>()) { context_->start(); }

template <std::size_t Size> Hasher<Size>::~Hasher() = default;

template <std::size_t Size> void Hasher<Size>::update(const void *data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(context_->md.get(), data, size) != 1) internal_error("digest failed");
}

template <std::size_t Size> DigestBytes<Size> Hasher<Size>::finish() {
    DigestBytes<Size> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md.get(), digest.data(), &length) != 1 || length != digest.size())
        internal_error("digest failed");
    context_->start();
    return digest;
}

template std::optional<Md5> parse_hex<16>(std::string_view);
template std::optional<Sha256> parse_hex<32>(std::string_view);
template std::string to_hex<16>(const Md5 &);
template std::string to_hex<32>(const Sha256 &);
template class Hasher<16>;
template class Hasher<32>;

}  // namespace protocol
