#include "Printable.h"

#include "Platform/Utf.h"
#include "Protocol/Unicode.h"

#include <cstdio>

namespace cli {

namespace {

std::string escape(char32_t c) {
    char text[16];
    if (c <= 0xFF)
        std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(c));
    else
        std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(c));
    return text;
}

}  // namespace

std::string printable(std::u16string_view text, LineBreaks breaks, std::size_t limit) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t width = 1;
        std::string piece;
        char16_t unit = text[i];
        // A high surrogate without a following low one is not a pair and goes through the other
        // branches alone.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        if (pair) {
            piece = platform::to_utf8(text.substr(i, 2));
            ++i;
        } else if (unit == u'\n' && breaks == LineBreaks::Keep) {
            piece = "\n";
        } else if (protocol::is_unprintable(unit)) {
            piece = escape(unit);
            // An escape counts as all its characters, and a pair or a plain character counts as
            // one.
            width = piece.size();
        } else {
            piece = platform::to_utf8(text.substr(i, 1));
        }
        // The check comes before appending, so an escape is never cut in half: with limit 400, 398
        // shown and a 4-character escape next, the text ends there with "…".
        if (shown + width > limit) return out + "…";
        out += piece;
        shown += width;
    }
    return out;
}

}  // namespace cli
