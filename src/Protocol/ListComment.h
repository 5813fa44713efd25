#pragma once
// The trusted comment of a signed list (the text minisign signs with the list,
// after "trusted comment: " in files.xml.minisig):
//
//   timestamp:N\tfile:files.xml\thashed            N: the publish time, Unix seconds
//   timestamp:N\tfile:files.xml\thashed\texpires:M  M: when the list stops being trustworthy
//
// Launchers refuse a list older than the last one they took, by N.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

struct ListComment {
    std::optional<std::int64_t> timestamp, expires;
};

std::string list_comment(std::int64_t timestamp, std::optional<std::int64_t> expires);
// Fields it does not know, or numbers it cannot read, are left out.
ListComment read_list_comment(std::string_view text);

}  // namespace protocol
