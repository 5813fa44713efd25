#include "Utf.h"

#include "Protocol/CaseFold.h"
#include "Protocol/Unicode.h"

namespace platform {

namespace {
constexpr char32_t replacement = 0xFFFD;
}  // namespace

std::u16string to_utf16(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        protocol::Utf8Char c = protocol::decode_utf8(in, i);
        protocol::append_utf16(out, c.valid ? c.code_point : replacement);
        i += c.length;
    }
    return out;
}

std::string to_utf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        protocol::Utf16Char c = protocol::decode_utf16(in, i);
        protocol::append_utf8(out, c.valid ? c.code_point : replacement);
        i += c.length;
    }
    return out;
}

// The file layer, the engine's file set and the servers must find the same file
// for a name, so all of them fold by the protocol's one table.
const char16_t *fold_case_table() { return protocol::fold_case_bmp_table(); }

std::filesystem::path file_path(std::string_view utf8) { return std::u8string(utf8.begin(), utf8.end()); }

std::string utf8_of(const std::filesystem::path &path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace platform
