#pragma once
// The digest the update list gives for every file: MD5 of its uncompressed bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

using Md5 = std::array<std::uint8_t, 16>;

// 32 hexadecimal digits, either case, byte 0 first; nothing else is a digest.
std::optional<Md5> parse_md5_hex(std::string_view text);
// 32 lower-case hexadecimal digits.
std::string to_hex(const Md5 &digest);

}  // namespace protocol
