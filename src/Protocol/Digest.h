#pragma once
// The digest the update list gives for every file: MD5 of its uncompressed bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

using Md5 = std::array<std::uint8_t, 16>;

// 32 hexadecimal digits, either case, byte 0 first; nothing else is a digest.
std::optional<Md5> parse_md5_hex(std::string_view text);
// 32 lower-case hexadecimal digits.
std::string to_hex(const Md5 &digest);

// MD5 computed over bytes that arrive in pieces (libcrypto underneath).
class Md5Hasher {
public:
    Md5Hasher();
    ~Md5Hasher();
    Md5Hasher(const Md5Hasher &) = delete;
    Md5Hasher &operator=(const Md5Hasher &) = delete;

    void update(const void *data, std::size_t size);
    // The digest of everything given since construction or the last finish; starts afresh.
    Md5 finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace protocol
