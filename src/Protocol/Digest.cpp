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

std::optional<Md5> parse_md5_hex(std::string_view text) {
    if (text.size() != 32) return std::nullopt;
    Md5 digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int high = hex_value(text[2 * i]);
        int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

std::string to_hex(const Md5 &digest) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest.size());
    for (std::uint8_t b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

namespace {

// A digest that cannot be set up or fed is not something input can cause.
[[noreturn]] void internal_error(const char *what) {
    std::fprintf(stderr, "internal error: %s\n", what);
    std::abort();
}

}  // namespace

struct Md5Hasher::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    void start() {
        if (!md || EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr) != 1) internal_error("MD5 initialisation failed");
    }
};

Md5Hasher::Md5Hasher() : context_(std::make_unique<Context>()) { context_->start(); }

Md5Hasher::~Md5Hasher() = default;

void Md5Hasher::update(const void *data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(context_->md.get(), data, size) != 1) internal_error("MD5 failed");
}

Md5 Md5Hasher::finish() {
    Md5 digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md.get(), digest.data(), &length) != 1 || length != digest.size())
        internal_error("MD5 failed");
    context_->start();
    return digest;
}

}  // namespace protocol
