#pragma once
// Whether a downloaded list is the operator's: signed by a key stamped into the
// launcher, not older than a list this launcher accepted before (a replayed
// list would undo an update), and not past the expiry its signer gave it (a
// frozen server would keep players on an old one).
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
ListTrust check_list(const std::vector<protocol::minisign::PublicKey> &keys, std::string_view list,
                     const std::optional<std::string> &signature_text, std::int64_t last_published, std::int64_t now,
                     std::string_view channel = {});

// The stamped field that names this launcher's channel (SETTINGS_EXTRA).
inline constexpr const char *channel_field = "channel";
std::string own_channel();

// The keys stamped into the running launcher (none: lists are not checked);
// nullopt, with the reason, when they are damaged: then no list is trusted.
std::optional<std::vector<protocol::minisign::PublicKey>> own_public_keys(std::string &why);

class RunContext;
// Fetches files.xml.minisig beside the list and checks `list` with it against
// `keys`; the publish time of a trusted list is kept beside data.dat. A server
// that cannot be reached for the signature refuses the list like one without.
ListTrust verify_list(RunContext &run, const std::vector<protocol::minisign::PublicKey> &keys, std::string_view list);

// The publish time of the last accepted list, kept beside data.dat ("listtime.dat",
// decimal seconds): 0 when there is none or it cannot be read.
std::int64_t read_last_published(const std::string &path);
// Replaces it (staged, then renamed); false when it could not be written.
bool write_last_published(const std::string &path, std::int64_t published);

}  // namespace engine
