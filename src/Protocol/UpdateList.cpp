/*
 * Reads and writes the update list. read_entries feeds the text to a ListParser whose callbacks
 * receive the root and then each child as a ListElement; entry_of turns each child into a
 * ListEntry, with the first child named "self" kept apart. list_text builds the document back with
 * pugixml through add_attributes. The small parsers for timestamps, modes, decimal sizes and
 * "delta" offers pair with the text forms written, so a list read back gives the same entries.
 */
#include "Protocol/UpdateList.h"

#include "Protocol/Digest.h"
#include "Protocol/ListParser.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace protocol {

std::optional<std::uint64_t> parse_timestamp(std::string_view hex) {
    if (hex.empty()) return std::nullopt;
    // Leading zeros do not count toward the limit, so any number of them may precede up to 16
    // significant digits.
    const std::size_t first = std::min(hex.find_first_not_of('0'), hex.size());
    if (hex.size() - first > 16) return std::nullopt;
    std::uint64_t bits = 0;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        bits = bits << 4 | static_cast<std::uint64_t>(digit);
    }
    return bits;
}

std::string timestamp_text(std::uint64_t bits) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(16, '0');
    // Fills from the last digit back, four bits at a time, so every value has exactly 16 digits: 1
    // gives "0000000000000001".
    for (int i = 15; i >= 0; --i, bits >>= 4) text[static_cast<std::size_t>(i)] = digits[bits & 15];
    return text;
}

std::optional<unsigned> parse_mode(const char *text) {
    if (!text || !*text) return std::nullopt;
    unsigned mode = 0;
    for (const char *c = text; *c; ++c) {
        // Checking mode before multiplying keeps a long string from overflowing it, since a value
        // that passes is at most 07777.
        if (*c < '0' || *c > '7' || mode > 07777) return std::nullopt;
        mode = mode * 8 + static_cast<unsigned>(*c - '0');
    }
    // The last digit can still push past 07777: "17777" reaches 017777 and is rejected.
    return mode <= 07777 ? std::optional<unsigned>(mode) : std::nullopt;
}

namespace {

// Decimal digits only, and nothing beyond 64 bits.
std::optional<std::uint64_t> parse_decimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects a step where value * 10 + digit would exceed UINT64_MAX: "18446744073709551615"
        // passes, "18446744073709551616" fails.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string patch_offers_text(const std::vector<PatchOffer> &offers) {
    std::string text;
    for (const PatchOffer &offer : offers) {
        if (!text.empty()) text += ' ';
        text += offer.base_md5 + ":" + std::to_string(offer.size);
    }
    return text;
}

}  // namespace

std::vector<PatchOffer> parse_patch_offers(const char *text) {
    std::vector<PatchOffer> offers;
    if (!text || !*text) return offers;
    std::string_view rest = text;
    for (;;) {
        // Each item runs to the next space. A double or trailing space yields an empty item, which
        // has no colon and so empties the whole result.
        const std::size_t space = rest.find(' ');
        const std::string_view item = rest.substr(0, space);
        const std::size_t colon = item.find(':');
        std::optional<std::uint64_t> size;
        if (colon != std::string_view::npos) size = parse_decimal(item.substr(colon + 1));
        // An item without a colon, with a size that is not plain decimal, or with a base
        // is_md5_text rejects discards every offer, not just itself.
        if (!size || !is_md5_text(item.substr(0, colon))) return {};
        offers.push_back({std::string(item.substr(0, colon)), *size});
        if (space == std::string_view::npos) return offers;
        rest = rest.substr(space + 1);
    }
}

std::int64_t ListElement::object_size(Codec codec, std::int64_t missing) const {
    if (!is_extra(codec)) return missing;
    const char *text = attribute(std::string(row_of(codec).list_attribute).c_str());
    const std::optional<std::uint64_t> size = text ? parse_decimal(text) : std::nullopt;
    // A size beyond INT64_MAX, like an absent or non-decimal value, yields `missing`.
    return size && *size <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(*size) : missing;
}

CodecSet ListElement::offered_codecs() const {
    CodecSet offered;
    for (const CodecRow &row : codec_table)
        if (object_size(row.codec, -1) >= 0) offered.add(row.codec);
    return offered;
}

bool ListElement::is_self() const { return std::strcmp(name_, "self") == 0; }
bool ListElement::is_critical() const { return std::strcmp(name_, "critical") == 0; }

const char *ListElement::attribute(const char *name) const {
    // Walks name/value pairs until the null name. A null attributes_ gives nullptr, and among
    // duplicate names the first pair wins.
    for (const char *const *at = attributes_; at && *at; at += 2)
        if (std::strcmp(*at, name) == 0) return at[1];
    return nullptr;
}

std::int64_t ListElement::integer_value(const char *text, std::int64_t missing) {
    if (!text) return missing;
    const char *s = text;
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    std::uint64_t value = 0;
    bool overflow = false;
    // OR-ing with a space folds 'X' to 'x'. s[1] is readable because s[0] is '0', not the
    // terminator.
    if (s[0] == '0' && (s[1] | ' ') == 'x') {
        s += 2;
        while (*s == '0') ++s;
        const char *start = s;
        for (;; ++s) {
            // Unsigned wrap-around turns any character below '0' into a large number, so one
            // comparison tests the range; letters work the same way after case folding.
            const unsigned digit = static_cast<unsigned>(*s - '0');
            const unsigned letter = static_cast<unsigned>((*s | ' ') - 'a');
            if (digit < 10) value = value * 16 + digit;
            else if (letter < 6) value = value * 16 + letter + 10;
            else break;
        }
        overflow = s - start > 16;
    } else {
        while (*s == '0') ++s;
        const char *start = s;
        for (; static_cast<unsigned>(*s - '0') < 10; ++s) value = value * 10 + static_cast<unsigned>(*s - '0');
        const std::ptrdiff_t digits = s - start;
        // 20 digits fit only below 2^64, which the wrapped value shows by its top bit.
        overflow = digits > 20 || (digits == 20 && (*start > '1' || (*start == '1' && !(value >> 63))));
    }
    constexpr std::uint64_t most = static_cast<std::uint64_t>(INT64_MAX);
    // Negation runs in unsigned arithmetic so that 2^63 maps to INT64_MIN. "-9223372036854775808"
    // gives INT64_MIN, "-5" gives -5, and a text with no digits gives 0.
    if (negative) return overflow || value > most + 1 ? INT64_MIN : static_cast<std::int64_t>(0 - value);
    return overflow || value > most ? INT64_MAX : static_cast<std::int64_t>(value);
}

namespace {

// The optional facts about the extra codecs' objects and patches, under `prefix` names.
void read_extra_objects(const ListElement &element, const std::string &prefix, ListEntry &entry) {
    for (const CodecRow &row : codec_table) {
        if (!is_extra(row.codec)) continue;
        // Only attributes that are present are recorded. parse_decimal gives nullopt for a value
        // that is not plain decimal.
        if (const char *size = element.attribute((prefix + std::string(row.list_attribute)).c_str()))
            entry.extra_objects.set(row.codec, parse_decimal(size));
    }
    entry.patches = parse_patch_offers(element.attribute((prefix + "delta").c_str()));
}

ListEntry entry_of(const ListElement &element) {
    ListEntry entry;
    entry.path = element.path();
    entry.hash = element.hash();
    // An absent or negative size reads as 0. integer_value has already clamped out-of-range values
    // to the int64 limits.
    entry.size = static_cast<std::uint64_t>(std::max<std::int64_t>(element.size(0), 0));
    entry.critical = element.is_critical();
    entry.once = element.is_once();
    entry.mode = parse_mode(element.attribute("mode"));
    if (const char *sha256 = element.attribute("sha256")) entry.sha256 = sha256;
    read_extra_objects(element, "", entry);
    // No timestamp leaves 0. One that is present but is not hex with at most 16 significant digits
    // aborts the whole read.
    if (const char *timestamp = element.timestamp()) {
        std::optional<std::uint64_t> bits = parse_timestamp(timestamp);
        if (!bits) throw std::runtime_error("bad timestamp of " + entry.path);
        entry.timestamp = *bits;
    }
    return entry;
}

void add_attributes(pugi::xml_node node, const ListEntry &entry, const std::string &prefix = "") {
    // `prefix` is "cli-" for the launcher-cli facts on the self element. Timestamp, once and mode
    // are not written here; list_text adds them for ordinary entries only.
    node.append_attribute((prefix + "path").c_str()) = entry.path.c_str();
    node.append_attribute((prefix + "hash").c_str()) = entry.hash.c_str();
    node.append_attribute((prefix + "size").c_str()) = static_cast<unsigned long long>(entry.size);
    if (!entry.sha256.empty()) node.append_attribute((prefix + "sha256").c_str()) = entry.sha256.c_str();
    for (const CodecRow &row : codec_table) {
        if (const std::optional<std::uint64_t> size = entry.extra_objects.of(row.codec); size && is_extra(row.codec))
            node.append_attribute((prefix + std::string(row.list_attribute)).c_str()) =
                static_cast<unsigned long long>(*size);
    }
    if (!entry.patches.empty())
        node.append_attribute((prefix + "delta").c_str()) = patch_offers_text(entry.patches).c_str();
}

}  // namespace

UpdateList read_entries(std::string_view text) {
    UpdateList list;
    ListParser parser(
        [&](const ListElement &root) {
            const char *batches = root.attribute("batches");
            // Batches stay on unless the root says exactly "none"; an absent attribute means on.
            list.batches = !batches || std::strcmp(batches, "none") != 0;
        },
        [&](const ListElement &element, std::size_t index) {
            // Only the first child can be the self entry; a "self" element anywhere else is read
            // as an ordinary entry.
            if (index == 0 && element.is_self()) {
                list.self = entry_of(element);
                if (element.has_cli()) {
                    list.cli_self.emplace();
                    list.cli_self->path = element.cli_path();
                    list.cli_self->hash = element.cli_hash();
                    // The cli facts bypass entry_of, so no timestamp, mode, once or critical flag
                    // is read for them.
                    list.cli_self->size = static_cast<std::uint64_t>(std::max<std::int64_t>(element.cli_size(0), 0));
                    if (const char *sha256 = element.attribute("cli-sha256")) list.cli_self->sha256 = sha256;
                    read_extra_objects(element, "cli-", *list.cli_self);
                }
            } else {
                list.entries.push_back(entry_of(element));
            }
        });
    parser.feed(text);
    parser.finish();
    // Errors surface only after finish: a non-empty error text is thrown, discarding whatever was
    // read.
    if (!parser.error().empty()) throw std::runtime_error(parser.error());
    return list;
}

std::string list_text(const UpdateList &list) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("files");
    if (!list.batches) root.append_attribute("batches") = "none";
    if (list.self) {
        pugi::xml_node self = root.append_child("self");
        add_attributes(self, *list.self);
        if (list.cli_self) add_attributes(self, *list.cli_self, "cli-");
    }
    for (const ListEntry &entry : list.entries) {
        // The element's name carries the critical flag, as is_critical reads it back.
        pugi::xml_node node = root.append_child(entry.critical ? "critical" : "file");
        add_attributes(node, entry);
        // Every ordinary entry gets a timestamp, 0 included, as 16 hex digits; the self element
        // gets none.
        node.append_attribute("timestamp") = timestamp_text(entry.timestamp).c_str();
        if (entry.once) node.append_attribute("once") = "1";
        if (entry.mode) {
            char octal[8];
            // Written in octal without a leading zero: 493 is written as "755".
            std::snprintf(octal, sizeof octal, "%o", *entry.mode);
            node.append_attribute("mode") = octal;
        }
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace protocol
