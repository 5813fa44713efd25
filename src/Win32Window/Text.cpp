/*
 * Text for the window's raster. Family names are read from raw TrueType bytes, and fonts are
 * registered from memory. A line is drawn by having GDI render white text into a scratch top-down
 * 32-bit DIB, whose brightness becomes coverage. That coverage then blends the style's colour
 * through blend, so alpha is handled by Raster's arithmetic rather than by GDI. Lines too wide
 * lose characters from the middle, measured on the same device context and font that draw them.
 */
#include "Win32Window/Text.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace win32 {

namespace {

// Big-endian read; past the end it gives 0, so a zero count stops a loop and a zero tag or id is
// skipped.
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return at + 2 <= b.size() ? std::uint32_t(b[at]) << 8 | b[at + 1] : 0;
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

const wchar_t *wide(const std::u16string &text) { return reinterpret_cast<const wchar_t *>(text.c_str()); }

int text_width(HDC dc, const std::u16string &text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, wide(text), static_cast<int>(text.size()), &size);
    return size.cx;
}

// `text` with as few characters as needed taken from its middle and "…" put
// there, so that it fits `width`.
std::u16string elided_in_the_middle(HDC dc, const std::u16string &text, int width) {
    if (text_width(dc, text) <= width) return text;
    // Each step drops one more character, and an odd count leaves the extra one at the head: 10
    // kept gives 5 + 5, 9 gives 5 + 4. The first fitting candidate is returned; if none fits, only
    // the ellipsis is left.
    for (std::size_t kept = text.size(); kept-- > 0;) {
        const std::size_t head = (kept + 1) / 2, tail = kept / 2;
        std::u16string candidate = text.substr(0, head) + u"\u2026" + text.substr(text.size() - tail);
        if (text_width(dc, candidate) <= width) return candidate;
    }
    return u"\u2026";
}

}  // namespace

std::u16string font_family(std::span<const std::uint8_t> font) {
    // The table count is at byte 4, and 16-byte table records start at byte 12; only the tag and
    // the offset at +8 are read.
    const std::uint32_t tables = be16(font, 4);
    for (std::uint32_t t = 0; t < tables; ++t) {
        const std::size_t record = 12 + t * 16;
        if (be32(font, record) != 0x6E616D65u) continue;  // 'name'
        const std::size_t table = be32(font, record + 8);
        // The name table holds its record count at +2 and its string storage offset at +4, then
        // 12-byte name records from +6.
        const std::uint32_t count = be16(font, table + 2);
        const std::size_t strings = table + be16(font, table + 4);
        for (std::uint32_t n = 0; n < count; ++n) {
            const std::size_t at = table + 6 + n * 12;
            // Windows platform, Unicode BMP encoding, the family name: UTF-16BE.
            if (be16(font, at) != 3 || be16(font, at + 2) != 1 || be16(font, at + 6) != 1) continue;
            // Length and offset are in bytes, and the offset is relative to the name table's
            // string storage.
            const std::size_t length = be16(font, at + 8), offset = strings + be16(font, at + 10);
            // A record that points past the bytes ends the search with an empty name.
            if (offset + length > font.size()) return {};
            std::u16string family;
            // Each two bytes make one UTF-16 unit; an odd last byte is dropped.
            for (std::size_t i = 0; i + 1 < length; i += 2) family.push_back(static_cast<char16_t>(be16(font, offset + i)));
            return family;
        }
    }
    return {};
}

std::u16string register_font(std::span<const std::uint8_t> font) {
    DWORD installed = 0;
    // Empty bytes, a refused registration or zero installed fonts all give an empty name. The name
    // is read only once the system has accepted the font.
    if (font.empty() ||
        !AddFontMemResourceEx(const_cast<std::uint8_t *>(font.data()), static_cast<DWORD>(font.size()), nullptr, &installed) ||
        installed == 0)
        return {};
    return font_family(font);
}

void draw_text(Raster &target, layout::Rect place, const std::u16string &text, const TextStyle &style, double scale) {
    if (text.empty() || place.width <= 0 || place.height <= 0) return;
    // `place` is in layout units; each field is scaled and rounded, so x 10 at scale 1.5 becomes
    // 15.
    const layout::Rect area{static_cast<int>(std::lround(place.x * scale)), static_cast<int>(std::lround(place.y * scale)),
                            static_cast<int>(std::lround(place.width * scale)),
                            static_cast<int>(std::lround(place.height * scale))};
    // White on black in a scratch bitmap: its grey is the text's coverage,
    // which then lays the colour over the picture with its alpha kept.
    BITMAPINFO info{};
    // A negative height makes the DIB top-down, so coverage row y is area row y. 32 bits per pixel
    // match the indexing below.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), area.width, -area.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        return;
    }
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    // A negative height asks for a character height in pixels, scaled for DPI: 13 at 1.5 gives 20.
    HFONT font = CreateFontW(-static_cast<int>(std::lround(style.pixel_size * scale)), 0, 0, 0,
                             style.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, wide(style.family));
    HGDIOBJ old_font = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    // Elision is measured here, after the font is selected, so the widths match what TextOutW
    // draws.
    const std::u16string shown = elided_in_the_middle(dc, text, area.width);
    TextOutW(dc, 0, 0, wide(shown), static_cast<int>(shown.size()));
    // GDI may batch drawing, so it is flushed before the bits are read.
    GdiFlush();

    const auto *coverage = static_cast<const std::uint32_t *>(bits);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const std::uint32_t grey = coverage[std::size_t(y) * area.width + x];
            // The largest of the three channels is taken as the single coverage value, even if
            // GDI's channels differ.
            const auto cover = static_cast<std::uint8_t>(std::max({grey & 0xFF, (grey >> 8) & 0xFF, (grey >> 16) & 0xFF}));
            // Pixels with no coverage are left untouched instead of being blended.
            if (cover != 0)
                blend(target, area.x + x, area.y + y,
                      premultiplied_pixel(style.colour.red, style.colour.green, style.colour.blue, cover));
        }

    // The original objects are selected back before the font and bitmap are deleted.
    SelectObject(dc, old_font);
    DeleteObject(font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace win32
