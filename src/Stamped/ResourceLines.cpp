/*
 * Splits a stamped resource into lines that view the map's bytes, so the map must outlive them; an
 * absent resource gives nullopt.
 */
#include "ResourceLines.h"

namespace stamped {

std::optional<std::vector<std::string_view>> resource_lines(const platform::ResourceMap &resources,
                                                            const platform::ResourceKey &key) {
    const auto stamped = resources.find(key);
    if (stamped == resources.end()) return std::nullopt;
    std::vector<std::string_view> lines;
    std::string_view text(reinterpret_cast<const char *>(stamped->second.data()), stamped->second.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // An end of 0 is an empty line and is skipped, so "a\n\nb" gives "a" and "b"; npos takes
        // the unterminated rest.
        if (end != 0) lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

}  // namespace stamped
