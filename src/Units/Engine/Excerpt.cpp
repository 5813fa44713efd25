/*
 * Turns what a server sent into one short printable line for the player. It looks at only the
 * first 8192 bytes and gives nothing for binary data. For an HTML page it takes the title or the
 * tag-free text, folds white space, and drops unprintable code points after conversion to UTF-16.
 * The result is cut to excerpt_limit units and ends with an ellipsis when cut.
 */
#include "Engine/Excerpt.h"

#include "Platform/Utf.h"
#include "Protocol/Unicode.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only controls other than tab, CR and LF count, and there must be more than one in twenty bytes:
// 100 bytes with 6 such controls is binary, with 5 it is not.
bool binary(std::string_view text) {
    const auto controls = std::count_if(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == 0 || (u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F;
    });
    return controls * 20 > static_cast<std::ptrdiff_t>(text.size());
}

// The words of an HTML page: its title where it has one, otherwise its text
// without the tags.
std::string page_words(std::string_view page) {
    const std::string low = lower(page);
    const std::size_t title = low.find("<title>");
    if (title != std::string::npos) {
        const std::size_t end = low.find("</title>", title);
        // 7 is the length of "<title>". The offsets found in the lowered copy fit the page itself,
        // since tolower maps byte for byte, so the title keeps its own letter case.
        if (end != std::string::npos) return std::string(page.substr(title + 7, end - title - 7));
    }
    std::string words;
    bool in_tag = false;
    for (char c : page) {
        // Each tag's end leaves a space so that the words of neighbouring elements do not run
        // together.
        if (c == '<') in_tag = true;
        else if (c == '>') { in_tag = false; words += ' '; }
        else if (!in_tag) words += c;
    }
    return words;
}

}  // namespace

std::u16string server_excerpt(std::string_view answer) {
    answer = answer.substr(0, 8192);
    if (answer.empty() || binary(answer)) return {};
    const std::string low = lower(answer.substr(0, 512));
    // Only the first 512 bytes are searched for a marker of HTML.
    const bool html = low.find("<html") != std::string::npos || low.find("<!doctype") != std::string::npos ||
                      low.find("<head") != std::string::npos || low.find("<body") != std::string::npos ||
                      low.find("<title") != std::string::npos;
    const std::string text = html ? page_words(answer) : std::string(answer);
    // Runs of white space (line breaks included) become one space; other
    // controls are dropped: the excerpt is one line of words.
    std::string line;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else if (u >= 0x20 && u != 0x7F) {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const std::u16string decoded = platform::to_utf16(line);
    std::u16string words;
    for (std::size_t at = 0; at < decoded.size();) {
        const protocol::Utf16Char c = protocol::decode_utf16(decoded, at);
        if (c.valid && !protocol::is_unprintable(c.code_point)) words.append(decoded, at, c.length);
        at += c.length;
    }
    if (words.size() > excerpt_limit) {
        std::size_t keep = excerpt_limit;
        // A high surrogate as the last kept unit would split a pair, so the cut moves one unit
        // earlier and keeps 159 units.
        if (words[keep - 1] >= 0xD800 && words[keep - 1] <= 0xDBFF) --keep;
        words.resize(keep);
        words += u"…";
    }
    return words;
}

}  // namespace engine
