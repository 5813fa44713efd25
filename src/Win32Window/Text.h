#pragma once
// The window's text lines: the embedded font made known to this process, and
// a line drawn into the window's picture in a colour, shortened in the middle
// when it is wider than its place, so that a path keeps its file name.
#include "Face/WindowLayout.h"
#include "Win32Window/Raster.h"

#include <cstdint>
#include <span>
#include <string>

namespace win32 {

// Registers a TrueType font from memory for this process only
// (AddFontMemResourceEx). Returns its family name, as a font is asked for by
// it; empty when the system refused the font.
std::u16string register_font(std::span<const std::uint8_t> font);

// The family name (name 1, in the Windows name records) of a TrueType font's
// bytes; empty when the bytes hold none.
std::u16string font_family(std::span<const std::uint8_t> font);

struct TextStyle {
    std::u16string family;
    int pixel_size = 13;
    bool bold = true;
    layout::Rgb colour;
};

// Draws `text` at the top left of `place`, scaled by `scale` (the window's
// DPI scale: the text is drawn at that size, not stretched).
void draw_text(Raster &target, layout::Rect place, const std::u16string &text, const TextStyle &style, double scale);

}  // namespace win32
