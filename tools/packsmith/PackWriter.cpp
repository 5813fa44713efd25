/*
 * Reads every PNG file of a folder, keyed by the integer in its name, and turns them into one
 * image pack. write_image_pack collects and checks the files, sorts them by identifier and hands
 * them to build_image_pack. build_image_pack lays the PNG bytes end to end, appends one index
 * record per image with its starting offset, and leaves the final form to pack_format::seal.
 * write_image_pack reports every failure as a message string; the std::invalid_argument that
 * build_image_pack throws is caught and turned into one as well.
 */
#include "PackWriter.h"

#include "SkinPack/PackFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>

namespace packsmith {

namespace {

// The eight-byte signature every PNG file opens with; starts_like_png compares a file's first
// bytes against it.
constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool has_png_extension(const std::filesystem::path &file) {
    std::string extension = file.extension().string();
    // Lowercased first, so "50.PNG" counts as well as "50.png".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// Only the canonical spelling counts, so "50.png" and "050.png" can never both
// claim identifier 50.
std::optional<std::int32_t> identifier_of(const std::string &stem) {
    std::int32_t id = 0;
    // from_chars rejects an empty stem, a leading '+' or a value beyond int32 range; the to_string
    // comparison then rejects "050" and "-0", which parse but are not the canonical spelling.
    auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    if (error != std::errc() || end != stem.data() + stem.size() || std::to_string(id) != stem) return std::nullopt;
    return id;
}

bool starts_like_png(const std::vector<std::uint8_t> &data) {
    // The file must be strictly longer than the signature, so a file holding only those eight
    // bytes is refused too.
    return data.size() > sizeof png_signature && std::equal(std::begin(png_signature), std::end(png_signature), data.begin());
}

}  // namespace

std::vector<std::uint8_t> build_image_pack(const std::vector<PackImage> &images) {
    if (images.empty()) throw std::invalid_argument("an image pack needs at least one image");
    std::vector<std::uint8_t> plain;
    std::vector<pack_format::TEntry> index;
    for (const PackImage &image : images) {
        // The offset is the pack's size before this image's bytes go in: images of 100 and 200
        // bytes get offsets 0 and 100.
        index.push_back({image.id, 0, static_cast<std::uint32_t>(plain.size())});
        plain.insert(plain.end(), image.png.begin(), image.png.end());
        // Checked after each insert against the running total, so every offset already recorded
        // fits in 32 bits.
        if (plain.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::invalid_argument("an image pack cannot exceed 4 GiB");
    }
    // The reader walks the index backwards and stops at the record with offset
    // 0, so the first image's record must come first.
    for (const auto &entry : index) pack_format::append_entry(plain, entry);
    return pack_format::seal(std::move(plain));
}

std::string write_image_pack(const std::filesystem::path &folder, const std::filesystem::path &out) {
    std::error_code ec;
    std::vector<PackImage> images;
    // When the folder cannot be opened, the iterator starts at its end and sets ec, so the loop is
    // skipped and the check after it reports the reason.
    for (const auto &item : std::filesystem::directory_iterator(folder, ec)) {
        if (!item.is_regular_file() || !has_png_extension(item.path())) continue;
        const std::string name = item.path().filename().string();
        auto id = identifier_of(item.path().stem().string());
        // The first bad file ends the whole run; directory order is unspecified, so with several
        // bad files any one of them may be the one named.
        if (!id) return name + ": the name must be an integer identifier, such as 50.png or -1.png";
        std::ifstream in(item.path(), std::ios::binary);
        if (!in) return "cannot read " + item.path().string();
        std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the signature is checked; the rest of the file is stored as it is.
        if (!starts_like_png(png)) return name + " is not a PNG file";
        images.push_back({*id, std::move(png)});
    }
    if (ec) return "cannot read folder " + folder.string() + ": " + ec.message();
    if (images.empty()) return "no PNG files in " + folder.string();
    // Packed in ascending identifier order whatever order the directory listed them in.
    std::sort(images.begin(), images.end(), [](const PackImage &a, const PackImage &b) { return a.id < b.id; });

    std::vector<std::uint8_t> pack;
    try {
        pack = build_image_pack(images);
    } catch (const std::invalid_argument &error) {
        return error.what();
    }
    // Opened only once the pack is built, so a pack that cannot be built leaves `out` as it was.
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(pack.data()), static_cast<std::streamsize>(pack.size()));
    file.close();
    // close() sets failbit when the open, the write or the flush failed, so this one test covers
    // all three.
    if (!file) return "cannot write " + out.string();
    return {};
}

}  // namespace packsmith
