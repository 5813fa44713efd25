#pragma once
// The Win32 window's pictures: 32-bit pixels, blue-green-red-alpha in memory
// with the colour premultiplied by alpha, as UpdateLayeredWindow takes them.
// Drawing here is plain arithmetic, so that the window's look does not depend
// on what GDI of one Windows version does with alpha.
#include "Face/WindowLayout.h"

#include <cstdint>
#include <vector>

namespace win32 {

struct Raster {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // row after row, top row first

    Raster() = default;
    Raster(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t &at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t alpha(int x, int y) const { return static_cast<std::uint8_t>(at(x, y) >> 24); }
};

// A pixel from straight (not premultiplied) colour and alpha.
std::uint32_t premultiplied_pixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);

// One premultiplied pixel over the target's pixel at (x, y); nothing outside it.
void blend(Raster &target, int x, int y, std::uint32_t pixel);
void fill(Raster &target, layout::Rect area, std::uint32_t pixel);
// `source` over `target` with its top left at `at`, clipped to both.
void draw(Raster &target, const Raster &source, layout::Point at);
// The part `from` of `source` put at `at` as if drawn over black: opaque.
void draw_opaque(Raster &target, const Raster &source, layout::Rect from, layout::Point at);
// `source` scaled (nearest pixel) into `into`, over what is there.
void draw_scaled(Raster &target, const Raster &source, layout::Rect into);
// The whole picture at another size, each pixel the area-weighted mean of
// those it covers: smooth, with no pixel of the original lost or doubled.
Raster resized(const Raster &source, int width, int height);

}  // namespace win32
