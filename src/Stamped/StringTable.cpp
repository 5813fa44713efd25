/*
 * Parses a string-table text into a map from identifier to text and stops at the first bad line.
 * read_string_table splits on LF and counts every line, empty ones too, so reported numbers match
 * an editor's. read_line checks the UTF-8, then the tab, the identifier and its uniqueness, then
 * unescapes the text. On an error the map is cleared, so a caller gets a whole table or none.
 */
#include "StringTable.h"

#include <string_view>

namespace stamped {

namespace {

// Length of the UTF-8 sequence at `at`, or 0 when it is not well formed.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. Any other lead, such as a stray continuation byte, is refused.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    const unsigned long code = length == 1 ? lead
                               : length == 2 ? ((lead & 0x1Fu) << 6) | (byte(at + 1) & 0x3F)
                               : length == 3 ? ((lead & 0x0Fu) << 12) | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3F)
                                             : ((lead & 0x07u) << 18) | ((byte(at + 1) & 0x3Fu) << 12) |
                                                   ((byte(at + 2) & 0x3Fu) << 6) | (byte(at + 3) & 0x3F);
    const unsigned long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80, which decodes to 0 and so falls below the two-byte
    // shortest of 0x80. Also refuses surrogates and values past U+10FFFF.
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Why a line cannot be text, or empty.
std::string text_problem(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\0') return "holds a zero byte: this is not a text table";
        std::size_t length = utf8_sequence(line, i);
        if (length == 0) return "is not UTF-8 text";
        i += length;
    }
    // Lines are split on LF only, so a CRLF file leaves each line ending in CR.
    if (!line.empty() && line.back() == '\r') return "ends in a carriage return: save the table with plain line feeds";
    return {};
}

std::string unescape(std::string_view escaped, std::string &text) {
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            text += escaped[i];
        } else if (i + 1 == escaped.size()) {
            return "the text ends in a lone backslash (write \\\\ for one)";
        } else if (escaped[++i] == 'n') {
            text += '\n';
        } else if (escaped[i] == '\\') {
            text += '\\';
        } else {
            return std::string("unknown escape \\") + escaped[i] + " (only \\n and \\\\ are known)";
        }
    }
    return {};
}

// Reads one line into `table`; returns why it is bad, or empty.
std::string read_line(std::string_view line, std::size_t number, std::map<std::int32_t, std::size_t> &first_line,
                      std::map<std::int32_t, std::string> &table) {
    if (std::string why = text_problem(line); !why.empty()) return why;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        const std::size_t space = line.find(' ');
        // Reports the likelier slip when the text before the first space is a valid identifier.
        if (space != std::string_view::npos && resource_number_problem(std::string(line.substr(0, space))).empty())
            return "a space follows the identifier where a tab belongs";
        return "no tab between an identifier and a text";
    }
    const std::string id_text(line.substr(0, tab));
    if (std::string why = resource_number_problem(id_text); !why.empty()) return why;
    const std::int32_t id = std::stoi(id_text);
    // Identifiers compare as numbers, so "12" and "012" on two lines collide.
    if (auto seen = first_line.find(id); seen != first_line.end())
        return "identifier " + id_text + " is given again (first on line " + std::to_string(seen->second) + ")";
    std::string text;
    if (std::string why = unescape(line.substr(tab + 1), text); !why.empty()) return why;
    first_line[id] = number;
    table[id] = std::move(text);
    return {};
}

}  // namespace

std::string resource_number_problem(const std::string &text) {
    if (text.empty()) return "no identifier";
    if (text.find_first_not_of("0123456789") != std::string::npos) return "identifier \"" + text + "\" is not a number";
    long value = 0;
    for (char digit : text)
        if ((value = value * 10 + (digit - '0')) > 65535) return "identifier " + text + " is out of range (0 to 65535)";
    return {};
}

StringTable read_string_table(const std::string &table) {
    StringTable result;
    std::map<std::int32_t, std::size_t> first_line;
    std::size_t number = 0;
    for (std::size_t start = 0; start < table.size();) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        const std::string_view line(table.data() + start, end - start);
        // A final LF puts start at the size and ends the loop without counting an extra line.
        start = end + 1;
        ++number;
        if (line.empty()) continue;
        if (std::string why = read_line(line, number, first_line, result.strings); !why.empty()) {
            result.error = "line " + std::to_string(number) + ": " + why;
            result.strings.clear();
            return result;
        }
    }
    return result;
}

}  // namespace stamped
