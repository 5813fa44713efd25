#include "Protocol/UpdateList.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace protocol {

std::optional<std::uint64_t> parse_timestamp(std::string_view hex) {
    if (hex.empty()) return std::nullopt;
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
    for (int i = 15; i >= 0; --i, bits >>= 4) text[static_cast<std::size_t>(i)] = digits[bits & 15];
    return text;
}

std::optional<unsigned> parse_mode(const char *text) {
    if (!text || !*text) return std::nullopt;
    unsigned mode = 0;
    for (const char *c = text; *c; ++c) {
        if (*c < '0' || *c > '7' || mode > 07777) return std::nullopt;
        mode = mode * 8 + static_cast<unsigned>(*c - '0');
    }
    return mode <= 07777 ? std::optional<unsigned>(mode) : std::nullopt;
}

bool ListElement::is_self() const { return std::strcmp(node_.name(), "self") == 0; }
bool ListElement::is_critical() const { return std::strcmp(node_.name(), "critical") == 0; }

const char *ListElement::timestamp() const {
    pugi::xml_attribute attribute = node_.attribute("timestamp");
    return attribute ? attribute.value() : nullptr;
}

const char *ListElement::attribute(const char *name) const {
    pugi::xml_attribute found = node_.attribute(name);
    return found ? found.value() : nullptr;
}

ListDocument::ListDocument(std::string text) : text_(std::move(text)) {
    // In place: the DOM points into the text instead of holding a copy of it.
    parsed_ = document_.load_buffer_inplace(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
}

std::string ListDocument::error() const { return parsed_ ? std::string() : std::string(parsed_.description()); }

bool ListDocument::has_timestamp_element() const {
    return static_cast<bool>(
        document_.find_node([](pugi::xml_node node) { return std::strcmp(node.name(), "timestamp") == 0; }));
}

std::optional<ListElement> ListDocument::self() const {
    pugi::xml_node first = document_.document_element().first_child();
    if (first && ListElement(first).is_self()) return ListElement(first);
    return std::nullopt;
}

bool ListDocument::offers_batches() const {
    return std::strcmp(document_.document_element().attribute("batches").value(), "none") != 0;
}

namespace {

ListEntry entry_of(const ListElement &element) {
    ListEntry entry;
    entry.path = element.path();
    entry.hash = element.hash();
    entry.size = static_cast<std::uint64_t>(std::max<std::int64_t>(element.size(0), 0));
    entry.critical = element.is_critical();
    entry.once = element.is_once();
    entry.mode = parse_mode(element.attribute("mode"));
    if (const char *sha256 = element.attribute("sha256")) entry.sha256 = sha256;
    if (const char *timestamp = element.timestamp()) {
        std::optional<std::uint64_t> bits = parse_timestamp(timestamp);
        if (!bits) throw std::runtime_error("bad timestamp of " + entry.path);
        entry.timestamp = *bits;
    }
    return entry;
}

void add_attributes(pugi::xml_node node, const ListEntry &entry, const std::string &prefix = "") {
    node.append_attribute((prefix + "path").c_str()) = entry.path.c_str();
    node.append_attribute((prefix + "hash").c_str()) = entry.hash.c_str();
    node.append_attribute((prefix + "size").c_str()) = static_cast<unsigned long long>(entry.size);
    if (!entry.sha256.empty()) node.append_attribute((prefix + "sha256").c_str()) = entry.sha256.c_str();
}

}  // namespace

UpdateList read_entries(const ListDocument &document) {
    UpdateList list;
    list.batches = document.offers_batches();
    bool first = true;
    document.for_each([&](const ListElement &element) {
        if (first && element.is_self()) {
            list.self = entry_of(element);
            if (element.has_cli()) {
                list.cli_self.emplace();
                list.cli_self->path = element.cli_path();
                list.cli_self->hash = element.cli_hash();
                list.cli_self->size = static_cast<std::uint64_t>(std::max<std::int64_t>(element.cli_size(0), 0));
                if (const char *sha256 = element.attribute("cli-sha256")) list.cli_self->sha256 = sha256;
            }
        } else
            list.entries.push_back(entry_of(element));
        first = false;
    });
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
        pugi::xml_node node = root.append_child(entry.critical ? "critical" : "file");
        add_attributes(node, entry);
        node.append_attribute("timestamp") = timestamp_text(entry.timestamp).c_str();
        if (entry.once) node.append_attribute("once") = "1";
        if (entry.mode) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%o", *entry.mode);
            node.append_attribute("mode") = octal;
        }
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace protocol
