/*
 * Reads and writes the extra-fields resource as "name=value" lines. Reading applies the same name
 * and value checks that are exposed for tools to report, and drops any line that fails them.
 */
#include "SettingsExtra.h"

#include "ResourceLines.h"

#include <algorithm>
#include <string_view>

namespace stamped {

platform::ResourceKey settings_extra_resource_key() {
    return {platform::rcdata_resource, std::string(settings_extra_resource)};
}

std::string extra_name_problem(const std::string &name) {
    if (name.empty()) return "a field needs a name";
    const bool fits = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    return fits ? "" : "\"" + name + "\" is not a field name: lower-case letters, digits and '-' only";
}

std::string extra_value_problem(const std::string &value) {
    // A line feed, carriage return or zero byte would break the one-line-per-field text.
    const bool one_line = std::none_of(value.begin(), value.end(), [](char c) {
        return c == '\n' || c == '\r' || c == '\0';
    });
    return one_line ? "" : "a field's value is one line of text";
}

SettingsExtra read_settings_extra(const platform::ResourceMap &resources) {
    SettingsExtra fields;
    const auto lines = resource_lines(resources, settings_extra_resource_key());
    if (!lines) return fields;
    for (const std::string_view line : *lines) {
        // Splits at the first '=', so "mirrors=a=b" gives the name "mirrors" and the value "a=b";
        // a line with no '=' is skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string name(line.substr(0, equals)), value(line.substr(equals + 1));
        // emplace keeps the first line when a name repeats.
        if (extra_name_problem(name).empty() && extra_value_problem(value).empty()) fields.emplace(name, value);
    }
    return fields;
}

std::vector<std::uint8_t> encode_settings_extra(const SettingsExtra &fields) {
    std::string text;
    // The map yields names in order, and the values are written without checks.
    for (const auto &[name, value] : fields) text += name + "=" + value + "\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace stamped
