/*
 * Shared drawing primitives: hash-based noise and fractal sums of it, box blurs on float planes,
 * grain and dimming applied directly to 32-bit scanlines, font registration and lettering, metal
 * rims, inner shadows and glows, and PNG output. Fonts registered by load_faces are kept in a
 * file-level Faces value that face_font reads, so load_faces must run before any lettering if the
 * registered face is to be used. The scanline routines reinterpret each row as QRgb, which holds
 * for 32-bit formats such as the premultiplied canvases new_canvas makes. Helpers that set a clip,
 * pen or render hint save and restore the painter around it.
 */
#include "Canvas.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace skin {

namespace {

// Empty until load_faces stores the registered family names.
Faces loaded_faces;

// An xor-shift and odd-multiply integer finaliser. Each step is a bijection on 32 bits, so
// distinct inputs always give distinct outputs.
std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

// Smoothstep on [0, 1]: it maps 0, 0.5 and 1 to themselves and has zero slope at both ends, so
// noise interpolated with it shows no creases along lattice lines.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

QString family_of(const QString &file) {
    const int id = QFontDatabase::addApplicationFont(file);
    // The name is empty if the file cannot be registered or reports no family; of several
    // families, only the first is used.
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

// A sliding-window mean. The sum starts as the window centred on x = 0, then each step adds the
// pixel entering on the right and drops the one leaving on the left. get returns 0 outside the
// plane, so edges fade towards zero: with r = 1, x = 0 becomes (0 + p0 + p1) / 3. The row is built
// in a separate buffer because the sum still reads pixels to the left that writing in place would
// already have overwritten.
void box_pass_rows(Plane &p, int r) {
    std::vector<float> row(std::size_t(p.width));
    const float scale = 1.0f / float(2 * r + 1);
    for (int y = 0; y < p.height; ++y) {
        float sum = 0;
        for (int x = -r; x <= r; ++x) sum += p.get(x, y);
        for (int x = 0; x < p.width; ++x) {
            row[std::size_t(x)] = sum * scale;
            sum += p.get(x + r + 1, y) - p.get(x - r, y);
        }
        std::copy(row.begin(), row.end(), p.v.begin() + std::ptrdiff_t(y) * p.width);
    }
}

// This is the same sliding window as box_pass_rows, run down each column and buffered for the same
// reason.
void box_pass_columns(Plane &p, int r) {
    std::vector<float> column(std::size_t(p.height));
    const float scale = 1.0f / float(2 * r + 1);
    for (int x = 0; x < p.width; ++x) {
        float sum = 0;
        for (int y = -r; y <= r; ++y) sum += p.get(x, y);
        for (int y = 0; y < p.height; ++y) {
            column[std::size_t(y)] = sum * scale;
            sum += p.get(x, y + r + 1) - p.get(x, y - r);
        }
        for (int y = 0; y < p.height; ++y) p.at(x, y) = column[std::size_t(y)];
    }
}

// The value is rounded to nearest before clamping, so 254.6 becomes 255 and −3 becomes 0.
int clamp_byte(float v) { return std::clamp(int(std::lround(v)), 0, 255); }

}  // namespace

const Faces &faces() { return loaded_faces; }

// Both names are stored even if one fails, leaving that one empty; the result is true only when
// both faces registered.
bool load_faces(const QString &sans_file, const QString &serif_file) {
    loaded_faces.sans = family_of(sans_file);
    loaded_faces.serif = family_of(serif_file);
    return !loaded_faces.sans.isEmpty() && !loaded_faces.serif.isEmpty();
}

float hash01(int x, int y, std::uint32_t seed) {
    // y and the seed are mixed first, then x is folded in and mixed again. The top 24 bits divided
    // by 2^24 give a value in [0, 1) that a float holds exactly.
    const std::uint32_t h = mix(std::uint32_t(x) * 0x9E3779B1U ^ mix(std::uint32_t(y) + seed * 0x85EBCA77U));
    return float(h >> 8) / float(1U << 24);
}

// floor rather than truncation keeps negative coordinates on the correct lattice cell. At integer
// points tx = ty = 0, so the result is exactly the corner hash.
float value_noise(float x, float y, std::uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    // The two top corners are blended by tx, then the two bottom corners, and then those two
    // results by ty.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Each octave halves the amplitude, multiplies the frequency by 2.03 and shifts the seed by 101
// per octave. Dividing by the summed amplitudes (0.9375 for 4 octaves) keeps the result in [0, 1).
float fbm(float x, float y, int octaves, std::uint32_t seed) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * value_noise(x, y, seed + std::uint32_t(i) * 101U);
        total += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

QImage new_canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A transparent fill guarantees that every pixel a picture does not paint keeps alpha 0.
    image.fill(Qt::transparent);
    return image;
}

Plane alpha_of(const QImage &premultiplied) {
    Plane plane(premultiplied.width(), premultiplied.height());
    for (int y = 0; y < plane.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
        // The values are raw alpha from 0 to 255.
        for (int x = 0; x < plane.width; ++x) plane.at(x, y) = float(qAlpha(line[x]));
    }
    return plane;
}

void blur(Plane &plane, int radius, int passes) {
    // Each pass blurs rows and then columns with a window of 2 × radius + 1 pixels.
    for (int i = 0; i < passes; ++i) {
        box_pass_rows(plane, radius);
        box_pass_columns(plane, radius);
    }
}

void add_grain(QImage &image, const QRect &area, float amount, float scale, std::uint32_t seed) {
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            // Fully transparent pixels stay untouched, so grain never colours the cut-away
            // corners.
            if (a == 0) continue;
            const float coarse = fbm(float(x) / scale, float(y) / scale, 4, seed) - 0.5f;
            const float fine = hash01(x, y, seed ^ 0x5bd1e995U) - 0.5f;
            // With amount 0.06, the factor stays within 1 ± 0.066, because coarse and fine each
            // lie in [−0.5, 0.5).
            const float f = 1.0f + amount * (1.6f * coarse + 0.6f * fine);
            // The colour is premultiplied, so each channel is capped at the pixel's alpha to keep
            // the pixel a valid premultiplied value.
            line[x] = qRgba(std::min(clamp_byte(float(qRed(px)) * f), a), std::min(clamp_byte(float(qGreen(px)) * f), a),
                            std::min(clamp_byte(float(qBlue(px)) * f), a), a);
        }
    }
}

void dim(QImage &image, const QRect &area, float desaturate, float darken) {
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb px = line[x];
            // Each channel moves `desaturate` of the way towards this weighted grey, then is
            // scaled by `darken`. With finish's 0.85 and 0.6, a pure red 255, 0, 0 has grey 76.5
            // and becomes about 62, 39, 39. Alpha is kept.
            const float grey = 0.30f * float(qRed(px)) + 0.55f * float(qGreen(px)) + 0.15f * float(qBlue(px));
            auto tone = [&](int c) { return clamp_byte((float(c) + (grey - float(c)) * desaturate) * darken); };
            line[x] = qRgba(tone(qRed(px)), tone(qGreen(px)), tone(qBlue(px)), qAlpha(px));
        }
    }
}

QFont face(const QString &family, qreal pixel_size) {
    QFont font(family);
    // Pixel sizes are rounded to whole pixels, and the face is always bold.
    font.setPixelSize(int(std::lround(pixel_size)));
    font.setBold(true);
    // Only the registered face may draw: a glyph it lacks must show up as
    // missing in the pictures, not be borrowed from whatever the machine has.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

QFont face_font(qreal pixel_size) { return face(loaded_faces.sans, pixel_size); }

QPainterPath text_path(const QString &text, const QFont &font, const QRectF &box, QPointF nudge) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    // Centring uses the ink's bounding box rather than font metrics, so descenders and accents
    // move the word.
    const QRectF ink = path.boundingRect();
    const QPointF shift = box.center() - ink.center() + nudge;
    // The path is built with its baseline at y = 0, and rounding the shift keeps that baseline on
    // a whole-pixel row.
    path.translate(std::round(shift.x()), std::round(shift.y()));
    return path;
}

void draw_lettering(QPainter &painter, const QPainterPath &text, const QBrush &fill, const QColor &outline,
                    const QColor &glow) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (glow.isValid()) {
        QColor soft = glow;
        // Widest first, each stroke at a third of the glow's alpha. The strokes overlap most near
        // the letters, so the glow builds up towards them.
        for (qreal width : {6.0, 4.0, 2.5}) {
            soft.setAlphaF(glow.alphaF() * 0.33);
            painter.strokePath(text, QPen(soft, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    }
    QColor drop = outline;
    drop.setAlphaF(outline.alphaF() * 0.8);
    // A 1-pixel drop at 80 % of the outline's alpha, then the outline stroke, then the fill. The
    // fill covers the inner half of the 1.6-pixel outline, so only about 0.8 pixels of it shows
    // outside the letters.
    painter.fillPath(text.translated(0, 1), drop);
    painter.strokePath(text, QPen(outline, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(text, fill);
    painter.restore();
}

QBrush metal_brush(Metal metal, const QRectF &box) {
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    switch (metal) {
    case Metal::Gold:
        g.setColorAt(0.00, QColor(248, 226, 158));
        g.setColorAt(0.22, QColor(214, 170, 86));
        g.setColorAt(0.50, QColor(142, 98, 40));
        g.setColorAt(0.72, QColor(196, 148, 66));
        g.setColorAt(1.00, QColor(98, 64, 24));
        break;
    case Metal::DimGold:
        g.setColorAt(0.00, QColor(196, 164, 104));
        g.setColorAt(0.30, QColor(150, 114, 58));
        g.setColorAt(0.60, QColor(96, 68, 32));
        g.setColorAt(1.00, QColor(70, 48, 22));
        break;
    case Metal::Pewter:
        g.setColorAt(0.00, QColor(150, 146, 138));
        g.setColorAt(0.35, QColor(110, 106, 100));
        g.setColorAt(0.70, QColor(70, 68, 66));
        g.setColorAt(1.00, QColor(52, 50, 48));
        break;
    }
    return QBrush(g);
}

QPainterPath inset_of(const QPainterPath &shape, qreal inset) {
    QPainterPathStroker stroker;
    // A stroke 2 × inset wide is centred on the outline, and removing it strips `inset` pixels
    // from the inside. Round joins keep the inset corners rounded.
    stroker.setWidth(2 * inset);
    stroker.setJoinStyle(Qt::RoundJoin);
    return shape.subtracted(stroker.createStroke(shape)).simplified();
}

void paint_rim(QPainter &painter, const QPainterPath &shape, qreal width, Metal metal) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip halves the 2 × width stroke, so the band lies entirely inside the shape and is
    // `width` pixels wide.
    painter.setClipPath(shape, Qt::IntersectClip);
    const QRectF box = shape.boundingRect();
    painter.strokePath(shape, QPen(metal_brush(metal, box), 2 * width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    // A light line just inside the outer edge and a dark one at the inner edge
    // turn the flat band into a bevel lit from above.
    QLinearGradient light(box.topLeft(), box.bottomLeft());
    light.setColorAt(0.0, QColor(255, 244, 210, 150));
    light.setColorAt(0.5, QColor(255, 236, 190, 40));
    light.setColorAt(1.0, QColor(255, 230, 180, 0));
    painter.strokePath(inset_of(shape, 1.0), QPen(QBrush(light), 1.0));
    // Clipped like the band, this 2-pixel stroke shows as a 1-pixel dark line on the very edge.
    painter.strokePath(shape, QPen(QColor(12, 9, 6, 235), 2.0));
    const QPainterPath inner = inset_of(shape, width);
    painter.strokePath(inner, QPen(QColor(10, 8, 6, 200), 1.6));
    painter.restore();
}

void paint_inner_shadow(QPainter &painter, const QPainterPath &shape, qreal depth, int strength) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape, Qt::IntersectClip);
    // There is one stroke per pixel of depth, at least one. Widths shrink from 2 × depth towards
    // the edge, and alpha grows as the strokes narrow. With depth 2 and strength 90: i = 2 gives
    // width 4 and alpha 0, and i = 1 gives width 2 and alpha 33.
    const int steps = std::max(1, int(std::ceil(depth)));
    for (int i = steps; i >= 1; --i) {
        const qreal t = qreal(i) / steps;
        painter.strokePath(shape, QPen(QColor(0, 0, 0, int(strength * (1.0 - t) * (1.0 - t) / steps * 3)), 2 * depth * t));
    }
    // The top edge lies deepest in the shade of the rim above it.
    const QRectF box = shape.boundingRect();
    // The top band fades out over 1.5 × depth pixels, starting at the full `strength`.
    QLinearGradient top(box.topLeft(), box.topLeft() + QPointF(0, depth * 1.5));
    top.setColorAt(0, QColor(0, 0, 0, strength));
    top.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(box, top);
    painter.restore();
}

// The corners are cut at 45°, `chamfer` pixels along each side of the box.
QPainterPath octagon(const QRectF &box, qreal chamfer) {
    QPainterPath path;
    const qreal l = box.left(), t = box.top(), r = box.right(), b = box.bottom(), c = chamfer;
    path.moveTo(l + c, t);
    path.lineTo(r - c, t);
    path.lineTo(r, t + c);
    path.lineTo(r, b - c);
    path.lineTo(r - c, b);
    path.lineTo(l + c, b);
    path.lineTo(l, b - c);
    path.lineTo(l, t + c);
    path.closeSubpath();
    return path;
}

void paint_glow(QPainter &painter, QPointF centre, qreal radius, QColor color) {
    QRadialGradient g(centre, radius);
    g.setColorAt(0.0, color);
    // `color` is a copy, so changing its alpha for the outer stop leaves the caller's colour
    // alone. The middle stop at 0.4 keeps 35 % of the alpha.
    QColor mid = color;
    mid.setAlphaF(color.alphaF() * 0.35);
    g.setColorAt(0.4, mid);
    color.setAlpha(0);
    g.setColorAt(1.0, color);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(g);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

bool save_png(const QImage &image, const QString &path, bool opaque) {
    // Converting to ARGB32 un-premultiplies the colour; the opaque variant drops alpha.
    QImage out = image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00ffffffU) == 0x00ffffffU) line[x] = qRgba(254, 254, 254, qAlpha(line[x]));
    }
    // The default resolution follows the screen; a fixed one keeps the files identical.
    out.setDotsPerMeterX(3780);
    out.setDotsPerMeterY(3780);
    return out.save(path, "PNG");
}

}  // namespace skin
