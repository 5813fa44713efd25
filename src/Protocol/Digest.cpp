/*
 * Reads and writes digests as hexadecimal, keeps per-kind totals of the bytes hashed, and ends the
 * process on an internal error. Every Hasher::update reports to count_hashed, which adds to one of
 * two atomic counters that hashed_bytes reads. parse_hex looks each digit up in a 256-entry table.
 */
#include "Protocol/Digest.h"

#include "Protocol/CryptoBackend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace protocol {

namespace {

// Relaxed order is enough: only the totals are read, and nothing else is ordered by them.
std::atomic<std::uint64_t> md5_bytes{0}, sha256_bytes{0};

// Every entry of a list has a digest or two to read: a table, not a chain of tests.
constexpr std::array<std::int8_t, 256> hex_values = [] {
    // -1 marks every non-hex byte, so one test per digit catches bad input.
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    return values;
}();

// Going through unsigned char keeps bytes above 127 within 128-255 instead of giving a negative
// index.
int hex_value(char c) { return hex_values[static_cast<unsigned char>(c)]; }

}  // namespace

// Any other size, such as 20 for SHA-1, adds to neither counter.
void count_hashed(std::size_t digest_size, std::size_t bytes) {
    // Only the list's digests are counted; SHA-1 guards the skin pack alone.
    if (digest_size == 16) md5_bytes.fetch_add(bytes, std::memory_order_relaxed);
    else if (digest_size == 32) sha256_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

HashedBytes hashed_bytes() {
    // The two loads are separate, so a reading taken while hashing goes on may pair totals from
    // slightly different moments.
    return {md5_bytes.load(std::memory_order_relaxed), sha256_bytes.load(std::memory_order_relaxed)};
}

template <std::size_t Size> std::optional<DigestBytes<Size>> parse_hex(std::string_view text) {
    // Checking the length first keeps 2*i+1 inside the text.
    if (text.size() != 2 * Size) return std::nullopt;
    DigestBytes<Size> digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int high = hex_value(text[2 * i]);
        int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example, "a5" gives 10*16 + 5 = 165.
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

// Upper case is refused here even though parse_hex accepts it.
bool is_md5_text(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

namespace crypto {

// Writes to stderr and aborts: no unwinding and no destructors.
void internal_error(const char *what) {
    std::fprintf(stderr, "internal error: %s\n", what);
    std::abort();
}

}  // namespace crypto

// Only MD5 and SHA-256 are instantiated, so only those two sizes can be parsed or printed.
template std::optional<Md5> parse_hex<16>(std::string_view);
template std::optional<Sha256> parse_hex<32>(std::string_view);
template std::string to_hex<16>(const Md5 &);
template std::string to_hex<32>(const Sha256 &);

}  // namespace protocol
