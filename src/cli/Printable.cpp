#include "Printable.h"

#include "Platform/Utf.h"

#include <cstdio>

namespace {

// C0 and C1 controls, DEL, the line and paragraph separators, the marks that
// reorder text (which can make a name read as another), and halves of a
// surrogate pair that have lost the other.
bool needs_escape(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xD800 && c <= 0xDFFF);
}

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
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        if (pair) {
            piece = platform::to_utf8(text.substr(i, 2));
            ++i;
        } else if (unit == u'\n' && breaks == LineBreaks::Keep) {
            piece = "\n";
        } else if (needs_escape(unit)) {
            piece = escape(unit);
            width = piece.size();
        } else {
            piece = platform::to_utf8(text.substr(i, 1));
        }
        if (shown + width > limit) return out + "…";
        out += piece;
        shown += width;
    }
    return out;
}
