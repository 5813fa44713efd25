#pragma once
// Whether a downloaded list is the operator's: signed by a key stamped into the
// launcher, not older than a list this launcher accepted before (a replayed
// list would undo an update), and not past the expiry its signer gave it (a
// frozen server would keep players on an old one).
#include "Engine/Notice.h"
#include "Protocol/Minisign.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct ListTrust {
    bool trusted = false;
    // Why not, in words for the player.
    std::u16string why;
    // The publish time the signer vouched for (Unix seconds).
    std::int64_t published = 0;
};

// `signature_text`: files.xml.minisig as the server sent it (nullopt when it has
// none). `last_published`: the publish time of the last list accepted here (0
// for none). `now`: this computer's clock, Unix seconds. `channel`: the one
// stamped into this launcher (empty: none, and any list's channel is taken).
ListTrust check_list(const std::vector<protocol::minisign::PublicKey> &keys,
                     const protocol::minisign::SignedFile &list, const std::optional<std::string> &signature_text,
                     std::int64_t last_published, std::int64_t now, std::string_view channel = {});
inline ListTrust check_list(const std::vector<protocol::minisign::PublicKey> &keys, std::string_view list,
                            const std::optional<std::string> &signature_text, std::int64_t last_published,
                            std::int64_t now, std::string_view channel = {}) {
    return check_list(keys, protocol::minisign::SignedFile::whole(list), signature_text, last_published, now, channel);
}

// The stamped field that names this launcher's channel (SETTINGS_EXTRA).
inline constexpr const char *channel_field = "channel";
std::string own_channel();

// The keys stamped into the running launcher (none: lists are not checked);
// nullopt, with the reason, when they are damaged: then no list is trusted.
std::optional<std::vector<protocol::minisign::PublicKey>> own_public_keys(std::string &why);

class RunContext;
// files.xml.minisig from the run's server, asked for before the list (the
// operator puts it in place just before the list), so that the list can be
// checked as it streams in.
struct SignatureAnswer {
    // nullopt: the server gave none, which refuses its list.
    std::optional<std::string> text;
    // No answer came at all: the server is not reached, and neither would be its list.
    bool unanswered = false;
    Cause cause;
    // An "Ed" signature covers the list's bytes themselves, which must then be kept.
    bool needs_whole_list() const;
};
SignatureAnswer fetch_signature(RunContext &run);
// Checks the list against `keys` with its signature; the publish time of a
// trusted list is kept beside data.dat.
ListTrust verify_list(RunContext &run, const std::vector<protocol::minisign::PublicKey> &keys,
                      const protocol::minisign::SignedFile &list, const std::optional<std::string> &signature);

// The publish time of the last accepted list, kept beside data.dat ("listtime.dat",
// decimal seconds): 0 when there is none or it cannot be read.
std::int64_t read_last_published(const std::string &path);
// Replaces it (staged, then renamed); false when it could not be written.
bool write_last_published(const std::string &path, std::int64_t published);

}  // namespace engine
