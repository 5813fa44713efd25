#pragma once
// Builds the launcher's image pack from PNG files. No image decoding happens
// here: the files are stored as they are.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace packsmith {

struct PackImage {
    std::int32_t id;
    std::vector<std::uint8_t> png;  // a complete PNG file
};

// Resource bytes of a pack holding `images` in the given order, the first at
// byte 0: scrambled, with the digest trailer. Throws std::invalid_argument for
// an empty list or a pack beyond 4 GiB, which no launcher could read.
std::vector<std::uint8_t> build_image_pack(const std::vector<PackImage> &images);

// Packs every ID.png of `folder` (ID a decimal integer: -1.png, 50.png, ...),
// in ascending ID order, into the file `out`; other files are ignored. Returns
// an empty string on success, otherwise what went wrong.
std::string write_image_pack(const std::filesystem::path &folder, const std::filesystem::path &out);

}  // namespace packsmith
