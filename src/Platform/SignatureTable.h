#pragma once
// Where a Windows executable keeps its Authenticode signature: the certificate
// table, named by the security entry of the PE optional header's data
// directories by file offset and size, and always the last thing in the file.
// Signing tools append it after whatever the file holds (the settings bundle
// included, so the signature covers the settings); the bundle is then found
// before it, and restamping drops it, since new settings void it.
//
//   "MZ" ... u32 at 0x3C: offset of "PE\0\0"
//   COFF header (20 bytes), then the optional header: u16 magic 0x10B (PE32) or
//   0x20B (PE32+); data directories from its byte 96 (PE32) or 112 (PE32+),
//   u32 count just before them; entry 4 (8 bytes: u32 file offset, u32 size)
//   is the certificate table.
#include <cstdint>
#include <istream>
#include <optional>

namespace platform {

struct SignatureTable {
    std::uint64_t entry_at = 0;  // file offset of the 8-byte directory entry
    std::uint64_t offset = 0;    // where the table starts: the file's content ends here
    std::uint64_t size = 0;
};

// The certificate table of a PE file `file_size` bytes long, when it has one
// that ends the file; nothing for any other file.
std::optional<SignatureTable> signature_table(std::istream &in, std::uint64_t file_size);

}  // namespace platform
