#pragma once
// The public keys stamped into a launcher: it takes only update lists signed by
// one of them. They live in a resource of their own, RCDATA "PUBLIC_KEYS", a
// text of one minisign public key (its base64 line) per line, so that the
// settings resource keeps the layout that every launcher reads. Two keys at
// most: the one in use and, while an operator changes keys, the next.
#include "Platform/ResourceBundle.h"
#include "Protocol/Minisign.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stamped {

inline constexpr const char *public_keys_resource = "PUBLIC_KEYS";
inline constexpr std::size_t max_stamped_keys = 2;

platform::ResourceKey public_keys_resource_key();

// The keys in `resources`: none when the resource is absent. nullopt, with the
// reason in `why`, when the resource is there but is not such a list, since a
// launcher must then trust no list rather than any list.
std::optional<std::vector<protocol::minisign::PublicKey>> stamped_public_keys(const platform::ResourceMap &resources,
                                                                              std::string &why);

// The resource's bytes for `keys`.
std::vector<std::uint8_t> encode_public_keys(const std::vector<protocol::minisign::PublicKey> &keys);

}  // namespace stamped
