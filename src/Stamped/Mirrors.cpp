/*
 * Converts between the mirrors field's space-separated text and a list of addresses.
 */
#include "Mirrors.h"

namespace stamped {

std::vector<std::string> stamped_mirrors(const SettingsExtra &fields) {
    std::vector<std::string> addresses;
    const auto found = fields.find(mirrors_field);
    if (found == fields.end()) return addresses;
    const std::string &value = found->second;
    for (std::size_t start = 0; start < value.size();) {
        std::size_t end = value.find(' ', start);
        if (end == std::string::npos) end = value.size();
        // Empty pieces are dropped, so "a  b " yields {"a", "b"}.
        if (end > start) addresses.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return addresses;
}

std::string mirrors_value(const std::vector<std::string> &addresses) {
    std::string value;
    // Addresses are joined with single spaces; an address that itself contains a space is split
    // apart again when the text is read back.
    for (const std::string &address : addresses) value += (value.empty() ? "" : " ") + address;
    return value;
}

}  // namespace stamped
