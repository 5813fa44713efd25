#pragma once
// The unit of work of the update engine: one entry of the update list, one
// local file the check verifies, one file the download phase fetches.
#include "Protocol/Codec.h"
#include "Protocol/Digest.h"

#include <array>
#include <cstdint>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Md5 = protocol::Md5;

struct File {
    bool critical = false;
    bool once = false;
    // Execute bits the list gives for the file (mode & 0111), or -1 when it gives none.
    std::int16_t execute_bits = -1;
    std::u16string path;
    Md5 hash{};
    // The SHA-256 of the file where the list gives one (a signed list always
    // does), held in place: a pointer to it would cost more than the digest.
    std::optional<protocol::Sha256> sha256;
    std::int64_t size = 0;
    std::uint64_t timestamp = 0;  // bit pattern of an IEEE 754 binary64 value
    // What a newer server offers beside the bzip2 object: the file's objects in
    // extra codecs, and patches from earlier versions of it (shared, like the
    // SHA-256; null: none).
    protocol::CodecSet codecs;
    struct PatchOffer {
        Md5 base;  // the digest of the version the patch starts from
        std::int64_t size = 0;
    };
    std::shared_ptr<const std::vector<PatchOffer>> patches;

    File() = default;
    File(bool critical, bool once, std::u16string path, const char *hash_text, std::int64_t size,
         std::uint64_t timestamp_bits);

    double timestamp_value() const;
};

bool file_less(const File &a, const File &b);
void parse_hash(File &file, std::string_view text);

using FileSet = std::set<File, bool (*)(const File &, const File &)>;
inline FileSet make_file_set() { return FileSet(file_less); }
// Puts `files` in the order of a FileSet and keeps, of paths that differ only in
// letter case, the first in their present order: what inserting them one by one
// into a FileSet gives, without a node of memory per entry.
void order_by_path(std::vector<File> &files);

double timestamp_as_double(std::uint64_t bits);

}  // namespace engine
