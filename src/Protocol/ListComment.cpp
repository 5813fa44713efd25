#include "Protocol/ListComment.h"

#include <charconv>

namespace protocol {

namespace {

std::optional<std::int64_t> number_after(std::string_view field, std::string_view name) {
    if (!field.starts_with(name)) return std::nullopt;
    field.remove_prefix(name.size());
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace

std::string list_comment(std::int64_t timestamp, std::optional<std::int64_t> expires) {
    std::string comment = "timestamp:" + std::to_string(timestamp) + "\tfile:files.xml\thashed";
    if (expires) comment += "\texpires:" + std::to_string(*expires);
    return comment;
}

ListComment read_list_comment(std::string_view text) {
    ListComment comment;
    while (!text.empty()) {
        const std::size_t tab = text.find('\t');
        const std::string_view field = text.substr(0, tab);
        text = tab == std::string_view::npos ? std::string_view() : text.substr(tab + 1);
        if (auto timestamp = number_after(field, "timestamp:")) comment.timestamp = timestamp;
        if (auto expires = number_after(field, "expires:")) comment.expires = expires;
    }
    return comment;
}

}  // namespace protocol
