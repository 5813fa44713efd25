// The progress bars: a dark groove, a stream of pale wisp-light revealed as
// progress grows, a flare riding its edge and a glass cover over all of it.
#include "Pictures.h"

#include <algorithm>
#include <cmath>

namespace skin {

namespace {

// Rounds to the nearest integer and clamps to a byte, so overshooting colour maths saturates
// instead of wrapping.
int byte(float v) { return std::clamp(int(std::lround(v)), 0, 255); }

// depth starts at 0.55 on row 0, reaches full strength by row 4, then loses up to 0.15 towards the
// bottom. With h = 12, row 4 gives 1 − 0.15·4/11 ≈ 0.95. Every fifth diagonal is darkened to 86%
// as a hatch.
QImage groove(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const int h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float v = float(y) / float(h - 1);
        // Deepest just under the top edge, which the frame shades.
        const float depth = 0.55f + 0.45f * std::min(1.0f, float(y) / 4.0f) - 0.15f * v;
        for (int x = 0; x < size.width(); ++x) {
            const float hatch = (x + y) % 5 == 0 ? 0.86f : 1.0f;
            const float n = 1.0f + 0.18f * (fbm(float(x) / 9.0f, float(y) / 4.0f, 3, 151) - 0.5f);
            const float k = depth * hatch * n;
            line[x] = qRgb(byte(15 * k), byte(19 * k), byte(23 * k));
        }
    }
    return image;
}

// The glow peaks at 42% of the height and fades as a Gaussian. edge dims the top and bottom
// sevenths of the bar, down to 35% at the very edge. Squared glow terms add red and blue mostly at
// the bright core.
QImage stream(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const int h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float v = (float(y) + 0.5f) / float(h);
        const float core = std::exp(-std::pow((v - 0.42f) / 0.26f, 2.0f));
        const float edge = std::min(1.0f, std::min(v, 1.0f - v) * 7.0f);
        for (int x = 0; x < size.width(); ++x) {
            // Slanted currents drifting through the light.
            const float current = 0.5f + 0.5f * std::sin((float(x) * 0.9f - float(y) * 1.7f) / 5.5f);
            const float wisp = fbm(float(x) / 38.0f, float(y) / 3.2f, 4, 163);
            const float glow = std::clamp(core * (0.78f + 0.16f * current + 0.35f * (wisp - 0.5f)), 0.0f, 1.0f);
            const float base = 0.35f + 0.65f * edge;
            const float r = (10 + 128 * glow * glow + 18 * glow) * base;
            const float g = (56 + 150 * glow + 40 * glow * glow) * base;
            const float b = (58 + 120 * glow + 40 * glow * glow) * base;
            line[x] = qRgb(byte(r), byte(g), byte(b));
        }
    }
    return image;
}

// Sized by peak, but its vertical reach is set by bar_height, so the halo's height follows the
// bar. The spark is a narrow upright line: exp(−dx²/1.6) is already about 0.08 two pixels from its
// centre. Colours are multiplied by alpha to stay premultiplied.
QImage flare(QSize size, int bar_height) {
    QImage image = new_canvas(size.width(), size.height());
    const float cx = float(size.width()) / 2.0f, cy = float(size.height()) / 2.0f;
    const float rx = float(size.width()) * 0.30f, ry = float(bar_height) * 0.42f;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float halo = std::exp(-(dx * dx / (rx * rx) + dy * dy / (ry * ry)));
            // A thin upright spark, reaching past the bar only a little.
            const float spark = std::exp(-dx * dx / 1.6f) * std::exp(-std::pow(std::abs(dy) / (float(bar_height) * 0.62f), 3.0f));
            const float a = std::clamp(0.75f * halo + 0.95f * spark, 0.0f, 1.0f);
            const float hot = std::clamp(spark + halo * halo * 0.6f, 0.0f, 1.0f);
            const float r = 110 + (236 - 110) * hot, g = 246 + (254 - 246) * hot, b = 214 + (244 - 214) * hot;
            line[x] = qRgba(byte(r * a), byte(g * a), byte(b * a), byte(255 * a));
        }
    }
    return image;
}

// A highlight covers the top 48% and fades quadratically. Row 1 adds a bright line, and the last
// three rows darken. Quarter marks sit at w·q/4, e.g. 50, 100 and 150 for w = 200, each a dark
// column with a pale one to its right. The border pixels override all of this with 75% black.
QImage glass(QSize size) {
    QImage image = new_canvas(size.width(), size.height());
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float white = 0, black = 0;
            const float v = float(y) / float(h - 1);
            if (v < 0.48f) white = 0.20f * (1.0f - v / 0.48f) * (1.0f - v / 0.48f);
            if (y == 1) white += 0.10f;
            if (y >= h - 3) black = 0.22f;
            // Quarter marks etched into the glass.
            for (int q = 1; q < 4; ++q) {
                const int mark = w * q / 4;
                if (y >= 3 && y <= h - 4) {
                    if (x == mark) black = std::max(black, 0.28f);
                    if (x == mark + 1) white = std::max(white, 0.07f);
                }
            }
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                black = 0.75f;
                white = 0;
            }
            // a lays white over black, and lum is white's share of it, so multiplying by a gives
            // premultiplied colour.
            const float a = white + black * (1 - white);
            const float lum = a > 0 ? white / a : 0;
            line[x] = qRgba(byte(250 * lum * a), byte(248 * lum * a), byte(236 * lum * a), byte(255 * a));
        }
    }
    return image;
}

}  // namespace

// The flare takes the peak size but the bar's height.
BarPictures paint_bar(QSize size, QSize peak) {
    return {groove(size), stream(size), flare(peak, size.height()), glass(size)};
}

}  // namespace skin
