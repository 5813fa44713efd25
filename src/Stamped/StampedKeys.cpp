/*
 * Reads and writes the stamped public-key list, one base64 minisign key a line. An absent resource
 * yields an empty list, while a present one must hold one or two keys that all parse.
 */
#include "StampedKeys.h"

#include "ResourceLines.h"

#include <string_view>

namespace stamped {

platform::ResourceKey public_keys_resource_key() { return {platform::rcdata_resource, std::string(public_keys_resource)}; }

std::optional<std::vector<protocol::minisign::PublicKey>> stamped_public_keys(const platform::ResourceMap &resources,
                                                                              std::string &why) {
    std::vector<protocol::minisign::PublicKey> keys;
    const auto lines = resource_lines(resources, public_keys_resource_key());
    if (!lines) return keys;
    for (const std::string_view line : *lines) {
        std::string problem;
        const auto key = protocol::minisign::parse_public_key(line, problem);
        // One unreadable key rejects the whole list rather than trusting the rest.
        if (!key) {
            why = "a stamped public key is damaged: " + problem;
            return std::nullopt;
        }
        keys.push_back(*key);
    }
    // A present resource with only empty lines reaches here with zero keys and is refused.
    if (keys.empty() || keys.size() > max_stamped_keys) {
        why = "the stamped public keys are damaged: " + std::to_string(keys.size()) + " keys";
        return std::nullopt;
    }
    return keys;
}

std::vector<std::uint8_t> encode_public_keys(const std::vector<protocol::minisign::PublicKey> &keys) {
    std::string text;
    for (const auto &key : keys) text += protocol::minisign::public_key_base64(key) + "\n";
    return {text.begin(), text.end()};
}

}  // namespace stamped
