#include "StampedKeys.h"

#include <string_view>

platform::ResourceKey public_keys_resource_key() { return {platform::RT_RCDATA, std::string(public_keys_resource)}; }

std::optional<std::vector<protocol::minisign::PublicKey>> stamped_public_keys(const platform::ResourceMap &resources,
                                                                              std::string &why) {
    std::vector<protocol::minisign::PublicKey> keys;
    const auto stamped = resources.find(public_keys_resource_key());
    if (stamped == resources.end()) return keys;
    std::string_view text(reinterpret_cast<const char *>(stamped->second.data()), stamped->second.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) continue;
        std::string problem;
        const auto key = protocol::minisign::parse_public_key(line, problem);
        if (!key) {
            why = "a stamped public key is damaged: " + problem;
            return std::nullopt;
        }
        keys.push_back(*key);
    }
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
