#pragma once
// files.xml.minisig: the list's signature in minisign's format, which
// `minisign -V -p KEY -m files.xml` checks as well as the launcher does. Its
// trusted comment carries the time of the publish and, when asked for, the
// time after which the list should no longer be trusted.
#include "SecretKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace packsmith {

namespace signing {

inline constexpr const char list_signature_name[] = "files.xml.minisig";

// "30d", "12h", "90m", "3600s" or "2w" as a positive number of seconds;
// nullopt, with the reason in `why`, for anything else.
std::optional<std::int64_t> parse_duration(std::string_view text, std::string &why);

// Whole Unix seconds of a time given as the list's day count (days since
// 1899-12-30 UTC), so that the signature and the list tell the same time.
std::int64_t unix_seconds(double days);
// "2027-01-31 12:00:00 UTC"
std::string utc_text(std::int64_t unix_seconds);

// The text of files.xml.minisig for `list`, the exact bytes of files.xml.
// Its trusted comment: protocol::list_comment.
std::string list_signature(const SecretKey &key, std::string_view list, std::int64_t timestamp,
                           std::optional<std::int64_t> expires, const std::optional<std::string> &channel = std::nullopt);

// Reads the secret key file at `path`, asking for its passphrase when it has
// one. Throws std::runtime_error naming the file and what is wrong with it.
SecretKey read_secret_key_file(const std::string &path);

}  // namespace signing

}  // namespace packsmith
