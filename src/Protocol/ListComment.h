#pragma once
// The trusted comment of a signed list (the text minisign signs with the list,
// after "trusted comment: " in files.xml.minisig):
//
//   timestamp:N\tfile:files.xml\thashed            N: the publish time, Unix seconds
//   ...\texpires:M                                 M: when the list stops being trustworthy
//   ...\tchannel:NAME                              the tree the list belongs to
//
// Launchers refuse a list older than the last one they took, by N. A channel
// names one game's tree (a game, or its test server), never an address: mirrors
// serve one list under several. A launcher stamped with a channel takes only
// lists signed for it; one without takes any. Names are letters, digits and
// "-", "_", ".": nothing that could end a field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

struct ListComment {
    std::optional<std::int64_t> timestamp, expires;
    std::optional<std::string> channel;
};

// Whether `name` can be a channel's.
bool is_channel_name(std::string_view name);
std::string list_comment(std::int64_t timestamp, std::optional<std::int64_t> expires,
                         const std::optional<std::string> &channel = std::nullopt);
// Fields it does not know, or numbers it cannot read, are left out.
ListComment read_list_comment(std::string_view text);

}  // namespace protocol
