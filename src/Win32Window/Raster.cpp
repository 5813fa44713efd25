/*
 * Pixel arithmetic on premultiplied 32-bit rasters: one pixel or a whole raster composited over
 * another, fills, opaque copies, nearest-pixel scaling and area-averaged resizing. Each drawing
 * function first cuts its rectangle to the raster with clipped, so its loops only index pixels
 * inside it, and over holds the per-channel compositing they share. resized runs in two passes:
 * channel shares are summed across each source row into a buffer of doubles, then down its
 * columns. taps supplies, for each output pixel, the source pixels it covers and their weights.
 */
#include "Win32Window/Raster.h"

#include <algorithm>
#include <cmath>

namespace win32 {

namespace {

// The byte at bit `shift`: 0 is blue, 8 green, 16 red and 24 alpha, matching how
// premultiplied_pixel packs them.
std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Premultiplied source over destination, each channel rounded as 255 divides.
std::uint32_t over(std::uint32_t source, std::uint32_t destination) {
    const std::uint32_t alpha = channel(source, 24);
    // Fully opaque and fully clear sources skip the per-channel arithmetic.
    if (alpha == 255) return source;
    if (alpha == 0) return destination;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Alpha is treated like the colours: the destination keeps 255 - alpha of itself, rounded.
        // For example, destination 200 under alpha 128 keeps (200*127+127)/255 = 100.
        const std::uint32_t kept = (channel(destination, shift) * (255 - alpha) + 127) / 255;
        // The cap stops a channel sum above 255 from carrying into the next channel's byte.
        out |= std::min<std::uint32_t>(255, channel(source, shift) + kept) << shift;
    }
    return out;
}

// The rectangle `area` cut to the raster.
layout::Rect clipped(const Raster &raster, layout::Rect area) {
    // A rectangle wholly outside gives zero width or height, so loops over it run no times.
    // Example: {-5, 2, 10, 4} on an 8x4 raster becomes {0, 2, 5, 2}.
    const int left = std::max(area.x, 0), top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, raster.width), bottom = std::min(area.y + area.height, raster.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

}  // namespace

std::uint32_t premultiplied_pixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    // Rounds to the nearest value: red 255 at alpha 128 gives (255*128+127)/255 = 128.
    auto scale = [alpha](std::uint32_t c) { return (c * alpha + 127) / 255; };
    return static_cast<std::uint32_t>(alpha) << 24 | scale(red) << 16 | scale(green) << 8 | scale(blue);
}

void blend(Raster &target, int x, int y, std::uint32_t pixel) {
    // Points off the raster are dropped, so callers such as draw_text need not clip.
    if (x < 0 || y < 0 || x >= target.width || y >= target.height) return;
    target.at(x, y) = over(pixel, target.at(x, y));
}

void fill(Raster &target, layout::Rect area, std::uint32_t pixel) {
    const layout::Rect a = clipped(target, area);
    // This overwrites rather than blends, and alpha is replaced too. Each clipped row is
    // contiguous in `pixels`, so one fill_n covers it.
    for (int y = a.y; y < a.y + a.height; ++y) std::fill_n(&target.at(a.x, y), a.width, pixel);
}

void draw(Raster &target, const Raster &source, layout::Point at) {
    // The clip is taken in target coordinates. Because the rectangle starts from source's size, x
    // - at.x and y - at.y always land inside source.
    const layout::Rect a = clipped(target, {at.x, at.y, source.width, source.height});
    for (int y = a.y; y < a.y + a.height; ++y)
        for (int x = a.x; x < a.x + a.width; ++x) target.at(x, y) = over(source.at(x - at.x, y - at.y), target.at(x, y));
}

void draw_opaque(Raster &target, const Raster &source, layout::Rect from, layout::Point at) {
    // `from` is cut to the source first. The target corner then moves by as much as that cut
    // moved, so x - at.x + from.x stays inside both rasters. Example: from.x = -2 gives inside.x =
    // 0, and drawing starts at at.x + 2.
    const layout::Rect inside = clipped(source, from);
    const layout::Rect a =
        clipped(target, {at.x + inside.x - from.x, at.y + inside.y - from.y, inside.width, inside.height});
    for (int y = a.y; y < a.y + a.height; ++y)
        for (int x = a.x; x < a.x + a.width; ++x)
            target.at(x, y) = source.at(x - at.x + from.x, y - at.y + from.y) | 0xFF000000u;
}

void draw_scaled(Raster &target, const Raster &source, layout::Rect into) {
    // Returning early here also keeps the divisions below from dividing by zero.
    if (source.empty() || into.width <= 0 || into.height <= 0) return;
    const layout::Rect a = clipped(target, into);
    for (int y = a.y; y < a.y + a.height; ++y) {
        // Offsets are taken from `into`, not the clipped rectangle, so a partly hidden `into`
        // crops the picture rather than squeezing it. Nearest pixel by truncation: into 10 high,
        // source 4 high, row 7 maps to 7*4/10 = 2.
        const int sy = (y - into.y) * source.height / into.height;
        for (int x = a.x; x < a.x + a.width; ++x) {
            const int sx = (x - into.x) * source.width / into.width;
            target.at(x, y) = over(source.at(sx, sy), target.at(x, y));
        }
    }
}

namespace {

// For each pixel of a line `out` long, the pixels of a line `in` long it
// covers, each with the share of it that it covers (the shares sum to one).
struct Taps {
    // The first input pixel covered; shares[i] belongs to input pixel first + i.
    int first = 0;
    std::vector<double> shares;
};

// Output pixel o spans [o*step, (o+1)*step) in input units, and each input pixel it touches gets
// its overlap divided by step. Example: in 3, out 2, step 1.5. Pixel 0 gets shares 1/1.5 and
// 0.5/1.5 from inputs 0 and 1. Pixel 1 starts at input 1, with 0.5/1.5 and 1/1.5.
std::vector<Taps> taps(int in, int out) {
    std::vector<Taps> all(static_cast<std::size_t>(out));
    const double step = double(in) / out;
    for (int o = 0; o < out; ++o) {
        const double low = o * step, high = (o + 1) * step;
        Taps &t = all[static_cast<std::size_t>(o)];
        t.first = static_cast<int>(low);
        // The min with `in` stops a ceil of high from reaching past the last input pixel.
        for (int i = t.first; i < std::min(in, static_cast<int>(std::ceil(high))); ++i)
            t.shares.push_back((std::min(high, i + 1.0) - std::max(low, double(i))) / step);
    }
    return all;
}

}  // namespace

Raster resized(const Raster &source, int width, int height) {
    // At equal size this is a plain copy, with no averaging.
    if (width == source.width && height == source.height) return source;
    Raster out(width, height);
    // With an empty source, the new raster keeps its all-zero pixels.
    if (source.empty() || out.empty()) return out;
    // Area averaging is the same along each axis: across, then down.
    const std::vector<Taps> across = taps(source.width, width), down = taps(source.height, height);
    // Four double sums per pixel of a raster `width` wide and source.height tall, so rounding
    // happens only once, at the end.
    std::vector<double> rows(static_cast<std::size_t>(width) * source.height * 4, 0.0);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < width; ++x) {
            double *sum = &rows[(static_cast<std::size_t>(y) * width + x) * 4];
            const Taps &t = across[static_cast<std::size_t>(x)];
            for (std::size_t i = 0; i < t.shares.size(); ++i) {
                const std::uint32_t p = source.at(t.first + static_cast<int>(i), y);
                // c*8 walks blue, green, red and alpha. The pixels are premultiplied, so averaging
                // them directly weights each colour by its alpha.
                for (int c = 0; c < 4; ++c) sum[c] += t.shares[i] * channel(p, c * 8);
            }
        }
    for (int y = 0; y < height; ++y) {
        const Taps &t = down[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            double sum[4] = {};
            for (std::size_t i = 0; i < t.shares.size(); ++i) {
                // Reads the horizontal sums of source row t.first + i at column x.
                const double *row = &rows[(static_cast<std::size_t>(t.first + static_cast<int>(i)) * width + x) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += t.shares[i] * row[c];
            }
            std::uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c)
                pixel |= static_cast<std::uint32_t>(std::clamp<long>(std::lround(sum[c]), 0, 255)) << (c * 8);
            out.at(x, y) = pixel;
        }
    }
    return out;
}

}  // namespace win32
