/*
 * Reads interface messages from the executable's string resources, converting each one's bytes to
 * UTF-16.
 */
#include "Messages.h"

#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"

std::u16string load_string(std::int32_t id) {
    const auto *bytes = platform::find_resource(platform::string_resource, id);
    if (!bytes) return {};
    return platform::to_utf16(std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()));
}

// Ids are read one after another. The first missing or empty string ends the block, so entry i
// holds id base + i.
std::vector<std::u16string> load_language_strings(std::int32_t base) {
    std::vector<std::u16string> strings;
    for (std::int32_t id = base;; ++id) {
        std::u16string text = load_string(id);
        if (text.empty()) return strings;
        strings.push_back(std::move(text));
    }
}
