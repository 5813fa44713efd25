/*
 * Writes and reads the list comment: tab-separated "name:value" fields. The writer puts the
 * timestamp, "file:files.xml" and "hashed" first, then the optional expires and channel. The
 * reader ignores fields it does not know and lets a later field override an earlier one.
 */
#include "Protocol/ListComment.h"

#include <charconv>

namespace protocol {

namespace {

// The whole rest must be a decimal number that is not negative: "timestamp:12x", "timestamp:" and
// "timestamp:-1" all give nullopt.
std::optional<std::int64_t> number_after(std::string_view field, std::string_view name) {
    if (!field.starts_with(name)) return std::nullopt;
    field.remove_prefix(name.size());
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace

bool is_channel_name(std::string_view name) {
    // From 1 to 64 characters, each an ASCII letter, a digit, '-', '_' or '.'.
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

std::string list_comment(std::int64_t timestamp, std::optional<std::int64_t> expires,
                         const std::optional<std::string> &channel) {
    // The channel is appended as given; is_channel_name is not applied here.
    std::string comment = "timestamp:" + std::to_string(timestamp) + "\tfile:files.xml\thashed";
    if (expires) comment += "\texpires:" + std::to_string(*expires);
    if (channel) comment += "\tchannel:" + *channel;
    return comment;
}

ListComment read_list_comment(std::string_view text) {
    ListComment comment;
    while (!text.empty()) {
        const std::size_t tab = text.find('\t');
        const std::string_view field = text.substr(0, tab);
        // A field with no tab after it is the last one.
        text = tab == std::string_view::npos ? std::string_view() : text.substr(tab + 1);
        // A repeated field keeps its last valid value; a malformed one leaves the earlier value in
        // place.
        if (auto timestamp = number_after(field, "timestamp:")) comment.timestamp = timestamp;
        if (auto expires = number_after(field, "expires:")) comment.expires = expires;
        constexpr std::string_view channel = "channel:";
        // The channel is taken as written, with no name check; "channel:" alone gives an empty
        // string.
        if (field.starts_with(channel)) comment.channel = std::string(field.substr(channel.size()));
    }
    return comment;
}

}  // namespace protocol
