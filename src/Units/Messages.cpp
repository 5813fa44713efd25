/*
 * Loads interface strings from the executable's string resources, and parses the build's
 * tab-separated string table into a map keyed by id.
 */
#include "Messages.h"

#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"

std::u16string load_string(std::int32_t id) {
    const auto *bytes = platform::find_resource(platform::RT_STRING, id);
    if (!bytes) return {};
    return platform::to_utf16(std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()));
}

std::vector<std::u16string> load_language_strings(std::int32_t base) {
    std::vector<std::u16string> strings;
    for (std::int32_t id = base;; ++id) {
        std::u16string text = load_string(id);
        // A block ends at the first id whose string is missing or empty.
        if (text.empty()) return strings;
        strings.push_back(std::move(text));
    }
}

std::map<std::int32_t, std::string> parse_string_table(const std::string &table) {
    std::map<std::int32_t, std::string> strings;
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        std::string line = table.substr(start, end - start);
        start = end + 1;
        auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        std::string text;
        // A backslash takes the next character as it is, except that n gives a line feed; a
        // backslash at the end of a line is kept.
        for (std::size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                char next = line[++i];
                text += next == 'n' ? '\n' : next;
            } else {
                text += line[i];
            }
        }
        strings[std::stoi(line.substr(0, tab))] = std::move(text);
    }
    return strings;
}
