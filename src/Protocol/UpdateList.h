#pragma once
// The update list, "files.xml": one root element whose children are the entries,
// the first one named "self" describing the launcher itself. The launcher reads
// it, packsmith writes it and reads it back when publishing again.
#include "Codec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// A timestamp is written as the hexadecimal digits of the 64 bits of a binary64
// value. Leading zeros are allowed; what is left must fit in 64 bits.
std::optional<std::uint64_t> parse_timestamp(std::string_view hex);
// 16 upper-case hexadecimal digits.
std::string timestamp_text(std::uint64_t bits);

// A patch on the server that turns an earlier version of a file into the
// listed one (see protocol::patch_name).
struct PatchOffer {
    std::string base_md5;  // of the earlier version: 32 lower-case hex digits
    std::uint64_t size = 0;  // of the patch, in bytes
    bool operator==(const PatchOffer &) const = default;
};

// The offers of a "delta" attribute: "MD5:SIZE", several separated by one space.
// Anything malformed gives no offer at all, so a launcher just fetches the file.
std::vector<PatchOffer> parse_patch_offers(const char *text);

// An element of the list as written: its name and its attributes, as the
// parser hands them over (see ListParser); it points into the parser's buffers.
class ListElement {
public:
    // `attributes`: names and values alternating, ended by a null pointer.
    ListElement(const char *name, const char *const *attributes) : name_(name), attributes_(attributes) {}
    const char *name() const { return name_; }
    bool is_self() const;      // named exactly "self" (it counts only as the first child)
    bool is_critical() const;  // named exactly "critical"
    bool is_once() const { return attribute("once") != nullptr; }
    const char *path() const { return value("path"); }
    const char *hash() const { return value("hash"); }
    // `missing` when the entry has none; else the number its value starts with.
    std::int64_t size(std::int64_t missing) const { return integer_value(attribute("size"), missing); }
    // nullptr when the entry has no timestamp.
    const char *timestamp() const { return attribute("timestamp"); }
    // The size of the file's object in an extra codec (its list attribute, "zst");
    // `missing` when it has none, or when the value is not a decimal number.
    std::int64_t object_size(Codec codec, std::int64_t missing) const;
    // The extra codecs whose objects the entry announces.
    CodecSet offered_codecs() const;
    // The patches offered for the file ("delta"); none when the value is malformed.
    std::vector<PatchOffer> patch_offers() const { return parse_patch_offers(attribute("delta")); }
    // Any attribute, for the optional facts a newer list may carry; nullptr when absent.
    const char *attribute(const char *name) const;
    // The self entry may describe launcher-cli too, by the same three facts under
    // "cli-" names that a launcher reading only path, hash and size never sees.
    bool has_cli() const { return attribute("cli-path") != nullptr; }
    const char *cli_path() const { return value("cli-path"); }
    const char *cli_hash() const { return value("cli-hash"); }
    std::int64_t cli_size(std::int64_t missing) const { return integer_value(attribute("cli-size"), missing); }

    // What a size has always been read as: after blanks, an optional sign and
    // decimal digits, or "0x" and hexadecimal ones, up to the first other
    // character (none: 0); beyond 64 bits, the nearest limit. `missing` for nullptr.
    static std::int64_t integer_value(const char *text, std::int64_t missing);

private:
    // The empty text when absent.
    const char *value(const char *name) const {
        const char *found = attribute(name);
        return found ? found : "";
    }
    const char *name_;
    const char *const *attributes_;
};

// What packsmith writes for each file.
struct ListEntry {
    std::string path;             // relative, '\' separators, UTF-8
    std::string hash;             // MD5 of the uncompressed file, 32 lower-case hex digits
    std::uint64_t size = 0;
    std::uint64_t timestamp = 0;  // bits of a binary64 value
    bool critical = false;
    bool once = false;
    // The file's mode in octal ("755"); only its execute bits count. Absent: unchanged.
    std::optional<unsigned> mode;
    // SHA-256 of the uncompressed file, 64 lower-case hex digits ("sha256"; empty:
    // none). What a launcher that checks signed lists requires.
    std::string sha256;
    // The sizes of the file's objects in the extra codecs the tree has them in ("zst").
    ObjectSizes extra_objects;
    // Patches from earlier versions ("delta"); written only when there are any.
    std::vector<PatchOffer> patches;
};

// The execute bits of a "mode" attribute (octal digits), or nullopt for none or a bad one.
std::optional<unsigned> parse_mode(const char *text);

struct UpdateList {
    std::optional<ListEntry> self;  // the launcher window: path, hash and size only
    // launcher-cli, written on the self element; only with `self`.
    std::optional<ListEntry> cli_self;
    std::vector<ListEntry> entries;
    bool batches = true;  // written as batches="none" on the root when false
};

// The entries of a list's text. A text that is no document throws
// std::runtime_error with the parser's words; a timestamp that is not a number
// throws it naming the entry.
UpdateList read_entries(std::string_view text);
// The document text of a list, as the launcher reads it.
std::string list_text(const UpdateList &list);

}  // namespace protocol
