/*
 * Converts between UTF-8 and UTF-16 through the platform layer and caps each result below
 * max_converted_units units. A long result is cut at a character boundary and sets the optional
 * cut flag; too_long_warning builds the notice for a cut text.
 */
#include "TextConversion.h"

#include "Platform/Utf.h"

#include <algorithm>

namespace engine {

namespace {

void note_cut(bool *cut) {
    if (cut) *cut = true;
}

}  // namespace

Notice too_long_warning(const std::u16string &original) {
    Notice notice;
    notice.icon = NoticeIcon::Warning;
    notice.caption = u"Warning";
    notice.text = u"Too long: \"" + original + u"\"";
    return notice;
}

std::u16string utf8_to_utf16(std::string_view text, bool *cut) {
    if (text.empty()) return {};
    std::u16string converted = platform::to_utf16(text);
    if (converted.size() < max_converted_units) return converted;
    note_cut(cut);
    std::size_t keep = max_converted_units;
    // A high surrogate as the last kept unit would lose its pair, so the cut moves one unit
    // earlier, to 4094.
    if (converted[keep - 1] >= 0xD800 && converted[keep - 1] <= 0xDBFF) --keep;
    converted.resize(std::min(keep, converted.size()));
    return converted;
}

std::string utf16_to_utf8(std::u16string_view text, bool *cut) {
    if (text.empty()) return {};
    std::string converted = platform::to_utf8(text);
    if (converted.size() < max_converted_units) return converted;
    note_cut(cut);
    std::size_t keep = std::min(max_converted_units, converted.size());
    // Step back over continuation bytes so no multi-byte sequence is split.
    if (keep < converted.size()) {
        while (keep > 0 && (static_cast<unsigned char>(converted[keep]) & 0xC0) == 0x80) --keep;
    }
    // With a three-byte character at bytes 4094 to 4096, byte 4095 is a continuation byte, so keep
    // falls to 4094 and the whole character is dropped.
    converted.resize(keep);
    return converted;
}

}  // namespace engine
