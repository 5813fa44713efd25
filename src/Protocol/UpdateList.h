#pragma once
// The update list, "files.xml": one root element whose children are the entries,
// the first one named "self" describing the launcher itself. The launcher reads
// it, packsmith writes it and reads it back when publishing again.
#include "Codec.h"

#include <pugixml.hpp>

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

// One child of the root as written, read straight from the document.
class ListElement {
public:
    explicit ListElement(pugi::xml_node node) : node_(node) {}
    bool is_self() const;      // named exactly "self" (it counts only as the first child)
    bool is_critical() const;  // named exactly "critical"
    bool is_once() const { return static_cast<bool>(node_.attribute("once")); }
    const char *path() const { return node_.attribute("path").value(); }
    const char *hash() const { return node_.attribute("hash").value(); }
    std::int64_t size(std::int64_t missing) const { return node_.attribute("size").as_llong(missing); }
    // nullptr when the entry has no timestamp.
    const char *timestamp() const;
    // The size of the file's object in an extra codec (its list attribute, "zst");
    // `missing` when it has none, or when the value is not a decimal number.
    std::int64_t object_size(Codec codec, std::int64_t missing) const;
    // The extra codecs whose objects the entry announces.
    CodecSet offered_codecs() const;
    // The patches offered for the file ("delta"); none when the value is malformed.
    std::vector<PatchOffer> patch_offers() const { return parse_patch_offers(attribute("delta")); }
    // Any other attribute, for the optional facts a newer list may carry.
    const char *attribute(const char *name) const;
    // The self entry may describe launcher-cli too, by the same three facts under
    // "cli-" names that a launcher reading only path, hash and size never sees.
    bool has_cli() const { return static_cast<bool>(node_.attribute("cli-path")); }
    const char *cli_path() const { return node_.attribute("cli-path").value(); }
    const char *cli_hash() const { return node_.attribute("cli-hash").value(); }
    std::int64_t cli_size(std::int64_t missing) const { return node_.attribute("cli-size").as_llong(missing); }

private:
    pugi::xml_node node_;
};

// A downloaded or stored list, parsed in place: the bytes are taken over, not
// copied, and everything is released with the document.
class ListDocument {
public:
    explicit ListDocument(std::string text);
    ListDocument(const ListDocument &) = delete;
    ListDocument &operator=(const ListDocument &) = delete;

    // Empty when the text is a well-formed document; else the parser's words.
    std::string error() const;
    // No element anywhere may be named "timestamp".
    bool has_timestamp_element() const;
    // The element children of the root, in document order.
    template <typename F> void for_each(F &&visit) const {
        for (pugi::xml_node node = document_.document_element().first_child(); node; node = node.next_sibling())
            if (node.type() == pugi::node_element) visit(ListElement(node));
    }
    // Visits the element children like for_each and takes each out of the tree
    // once visited: the tree's memory is given back while the caller's grows.
    template <typename F> void drain(F &&visit) {
        pugi::xml_node root = document_.document_element();
        for (pugi::xml_node node = root.first_child(); node;) {
            pugi::xml_node next = node.next_sibling();
            if (node.type() == pugi::node_element) visit(ListElement(node));
            root.remove_child(node);
            node = next;
        }
    }
    // The root's first child when it is the self entry.
    std::optional<ListElement> self() const;
    // False when the root says batches="none": the tree is on a host without the
    // batch endpoint, and every object is fetched by a GET of its own.
    bool offers_batches() const;

private:
    std::string text_;
    pugi::xml_document document_;
    pugi::xml_parse_result parsed_;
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

// The entries of a parsed document. A timestamp that is not a number throws
// std::runtime_error naming the entry.
UpdateList read_entries(const ListDocument &document);
// The document text of a list, as the launcher reads it.
std::string list_text(const UpdateList &list);

}  // namespace protocol
