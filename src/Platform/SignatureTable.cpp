/*
 * Reads just enough of a PE file's headers to find its certificate table: the DOS header's pointer
 * to the PE signature, then the optional header's magic to choose where the data directories
 * start, then directory entry 4. Each read seeks to an absolute offset, and a table is accepted
 * only when it ends exactly at the end of the file.
 */
#include "SignatureTable.h"

#include <array>

namespace platform {

namespace {

template <std::size_t N>
bool read_at(std::istream &in, std::uint64_t offset, std::array<unsigned char, N> &out) {
    // Clears any earlier eof or fail bits, which would otherwise make this seek and read fail.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char *>(out.data()), N);
    return static_cast<bool>(in);
}

std::uint32_t u32(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint32_t certificate_entry = 4;
constexpr std::uint64_t coff_header_size = 20;

}  // namespace

std::optional<SignatureTable> signature_table(std::istream &in, std::uint64_t file_size) {
    std::array<unsigned char, 64> dos{};
    if (file_size < dos.size() || !read_at(in, 0, dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    const std::uint64_t pe_at = u32(&dos[0x3C]);
    std::array<unsigned char, 4 + coff_header_size + 2> headers{};
    // 0x00004550 is "PE\0\0" read little-endian.
    if (pe_at > file_size || !read_at(in, pe_at, headers) || u32(headers.data()) != 0x00004550) return std::nullopt;
    const std::uint64_t optional_at = pe_at + 4 + coff_header_size;
    const unsigned magic = headers[4 + coff_header_size] | headers[4 + coff_header_size + 1] << 8;
    const std::uint64_t directories_at = optional_at + (magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0);
    if (directories_at == optional_at) return std::nullopt;
    std::array<unsigned char, 4> count{};
    // The directory count must exceed 4, or entry 4 is not there.
    if (!read_at(in, directories_at - 4, count) || u32(count.data()) <= certificate_entry) return std::nullopt;
    SignatureTable table;
    table.entry_at = directories_at + 8 * certificate_entry;
    std::array<unsigned char, 8> entry{};
    if (!read_at(in, table.entry_at, entry)) return std::nullopt;
    table.offset = u32(entry.data());
    table.size = u32(entry.data() + 4);
    // A table that does not end the file is not one the bundle can stand before.
    if (table.offset == 0 || table.size == 0 || table.offset <= table.entry_at || table.offset + table.size != file_size)
        return std::nullopt;
    // Leaves the stream usable for the caller's reads.
    in.clear();
    return table;
}

}  // namespace platform
