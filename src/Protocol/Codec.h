#pragma once
// The codecs an object may be compressed with, one row each.
//
// bzip2 is the base codec: every tree holds a bzip2 object of every file
// (list path + ".bz2"), every batch names those objects, every launcher reads
// them. Any other codec is an extra that a tree may offer beside it:
// - the list announces it per entry by an attribute holding the size of that
//   object: <file path="Data\Game.pak" ... zst="123456"/>;
// - it is fetched alone at list path + its suffix ("Data/Game.pak.zst");
// - a batch that welcomes it carries its field in the form ("&zstd=1"); the names
//   stay ".bz2" names, and a server sends that codec's object in their place
//   where it has one, the bzip2 one otherwise;
// - each stream says what it is by its first bytes (its magic), since one batch
//   answer may mix codecs.
// A launcher tries the codecs an entry offers in the order of this table and
// falls back to the next one when the host lacks the object; the base codec is
// the last row, so every fallback ends there.
//
// A big file (above big_object_limit: fetched by a request of its own) may also
// have a "zstd-frames" object (list path + ".zsf", announced as zsf="SIZE"):
// zstd frames one after another, each holding the next zstd_frame_content_max
// bytes of the file (the last one the rest), its content size in its header. A
// launcher cut off in the middle keeps the frames it wrote and asks for the rest
// from the next frame's first byte (a Range), instead of keeping the compressed
// bytes a second time. It is never sent in a batch and has no magic of its own:
// a launcher that never asks for it ends a zstd object at its first frame's end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

enum class Codec : std::uint8_t { zstd_frames, zstd, bzip2 };

// Above this a file is fetched by a request of its own, never in a batch.
inline constexpr std::uint64_t big_object_limit = 9437184;  // 9 MiB

struct CodecRow {
    Codec codec;
    std::string_view name;            // in the player's words ("zstd data is damaged")
    std::string_view suffix;          // the object's name: list path + suffix
    std::string_view magic;           // the first bytes of every stream
    std::string_view list_attribute;  // the entry's attribute with the object's size; "" for the base codec
    std::string_view batch_field;     // the form field that welcomes it in a batch; "" for none
    Codec stream;                     // whose decoder reads it (its own, but for zstd-frames)
    std::uint64_t only_above = 0;     // files of this size or less have no object in it (0: every file has)
};

// In the order of fallback, the base codec last; row i describes Codec(i).
inline constexpr std::array<CodecRow, 3> codec_table{{
    {Codec::zstd_frames, "zstd-frames", ".zsf", "", "zsf", "", Codec::zstd, big_object_limit},
    {Codec::zstd, "zstd", ".zst", {"\x28\xB5\x2F\xFD", 4}, "zst", "zstd", Codec::zstd, 0},
    {Codec::bzip2, "bzip2", ".bz2", "BZh", "", "", Codec::bzip2, 0},
}};
inline constexpr Codec base_codec = Codec::bzip2;
inline constexpr std::size_t codec_count = codec_table.size();

constexpr std::size_t index_of(Codec codec) { return static_cast<std::size_t>(codec); }
constexpr const CodecRow &row_of(Codec codec) { return codec_table[index_of(codec)]; }
constexpr bool is_extra(Codec codec) { return codec != base_codec; }
// Whether a file of `size` bytes has an object in `codec` when its tree offers the codec.
constexpr bool holds_size(Codec codec, std::uint64_t size) {
    return row_of(codec).only_above == 0 || size > row_of(codec).only_above;
}
// Whether a batch may carry objects in `codec` (by its form field).
constexpr bool in_batches(Codec codec) { return is_extra(codec) && !row_of(codec).batch_field.empty(); }

constexpr std::size_t longest_magic() {
    std::size_t longest = 0;
    for (const CodecRow &row : codec_table) longest = row.magic.size() > longest ? row.magic.size() : longest;
    return longest;
}

// Every zstd object is one frame whose window is at most 2^23 bytes (8 MiB):
// what a launcher holds per transfer, however big the file.
inline constexpr int zstd_window_log_max = 23;
// What one frame of a zstd-frames object holds at most: a launcher decodes a
// frame straight into a buffer of this size, and a cut transfer loses less.
inline constexpr std::uint64_t zstd_frame_content_max = std::uint64_t{4} << 20;

// A few codecs: which objects an entry offers, which a batch welcomes.
class CodecSet {
public:
    constexpr CodecSet() = default;
    constexpr CodecSet(std::initializer_list<Codec> codecs) {
        for (Codec codec : codecs) add(codec);
    }
    constexpr bool has(Codec codec) const { return (bits_ >> index_of(codec)) & 1U; }
    constexpr void add(Codec codec) { bits_ |= 1U << index_of(codec); }
    constexpr void remove(Codec codec) { bits_ &= ~(1U << index_of(codec)); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr CodecSet operator|(CodecSet other) const { return CodecSet(bits_ | other.bits_); }
    constexpr bool operator==(const CodecSet &) const = default;
    // The first of the set in the order of fallback; the base codec when the set
    // holds no other, since every tree has that one.
    constexpr Codec preferred() const {
        for (const CodecRow &row : codec_table)
            if (has(row.codec)) return row.codec;
        return base_codec;
    }

private:
    constexpr explicit CodecSet(std::uint32_t bits) : bits_(bits) {}
    std::uint32_t bits_ = 0;
};

// The size of a file's object in each extra codec its entry announces.
class ObjectSizes {
public:
    std::optional<std::uint64_t> of(Codec codec) const { return sizes_[index_of(codec)]; }
    void set(Codec codec, std::optional<std::uint64_t> size) { sizes_[index_of(codec)] = size; }
    CodecSet offered() const {
        CodecSet set;
        for (const CodecRow &row : codec_table)
            if (of(row.codec)) set.add(row.codec);
        return set;
    }
    bool operator==(const ObjectSizes &) const = default;

private:
    std::array<std::optional<std::uint64_t>, codec_count> sizes_{};
};

// What the first bytes of a stream say it is.
struct StreamStart {
    enum class Verdict { known, undecided, unknown } verdict = Verdict::unknown;
    Codec codec = base_codec;  // when known
};
// Undecided while `head` is too short to tell but could still begin some codec's stream.
StreamStart stream_start(std::string_view head);

// The codec whose object `name` is (by its suffix), or nullopt.
std::optional<Codec> codec_of_name(std::string_view name);

}  // namespace protocol
