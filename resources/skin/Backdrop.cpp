// The window's backdrop: a moonlit fen seen through a gilded ring, the title
// ribbon across it, the console that carries the status lines, the bar and the
// big buttons, and the seal with the small buttons. The file bar, hidden for
// the whole run, gets no seat: nothing is painted outside these shapes.
#include "Pictures.h"

#include "Canvas.h"
#include "MainWnd/Layout.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skin {

namespace {

// All geometry here is in window pixels. The ring's box runs from (222, 22) to (578, 378), and
// paint_emblem crops exactly that square. The inner radius of 163 leaves a 15-pixel gilt band.
constexpr QPointF ring_centre(400, 200);
constexpr qreal ring_outer = 178, ring_inner = 163;
// Pixel rows whose centre lies above this line are shaded by sky_at, the rest by water_at. The sky
// gradient ends here and the water gradient starts here.
constexpr qreal horizon = 268;
// The moon's disc, its glow and the water's light column all centre on this point, so moving it
// moves the reflection with it.
constexpr QPointF moon(448, 126);
constexpr qreal moon_radius = 38;
constexpr QPointF seal_centre(708, 340);
constexpr qreal seal_radius = 74;

// Channels are plain floats with no range. Glows can push them past 255, and they are only clamped
// when paint_fen writes the pixel.
struct Rgb {
    float r, g, b;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
// Linear blend: t = 0 gives a and t = 1 gives b. t is not clamped, so callers keep it in range.
Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
// Hermite ease between the edges: x at the midpoint of e0 and e1 gives 0.5, and x outside them
// gives 0 or 1. e0 and e1 must differ, since their difference is the divisor.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A small deterministic sequence for the hand-placed bits (reeds, branches, stars).
class Dice {
public:
    // Each next() hashes the current counter and then advances it, so one seed always replays the
    // same values. Every added or removed call shifts all later draws.
    explicit Dice(std::uint32_t seed) : n(seed) {}
    float next() { return hash01(int(n++), 17, 991); }
    // Linear map of next(): a draw of 0.5 gives the midpoint, e.g. in(26, 78) gives 52.
    float in(float lo, float hi) { return lo + (hi - lo) * next(); }

private:
    std::uint32_t n;
};

QPainterPath circle(QPointF c, qreal r) {
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

// The front of the title ribbon arches up by 18 pixels in its middle.
constexpr qreal ribbon_left = 206, ribbon_right = 594;
// Midline of ribbon_front. The control point's x (400) is midway between the ends, so the
// quadratic edges are linear in x and this parabola traces their middle exactly. It gives 319 at
// both ends and 319 − 36·0.25 = 310 at x = 400, halfway between the edges' 291 and 329 there.
qreal ribbon_mid_y(qreal x) {
    const qreal t = (x - ribbon_left) / (ribbon_right - ribbon_left);
    return 319 - 36 * t * (1 - t);
}

// The top and bottom edges are the same curve 38 pixels apart, each rising from its end height to
// 9 pixels higher at x = 400. The sides are straight.
QPainterPath ribbon_front() {
    QPainterPath p;
    p.moveTo(ribbon_left, 300);
    p.quadTo(400, 282, ribbon_right, 300);
    p.lineTo(ribbon_right, 338);
    p.quadTo(400, 320, ribbon_left, 338);
    p.closeSubpath();
    return p;
}

// One tail shape serves both sides: s flips the direction and x0 mirrors it about x = 400, so the
// left notch point (184, 333) becomes (616, 333) on the right. The tail's inner end at x = 220
// lies under the front and the fold, which are painted later.
QPainterPath ribbon_tail(bool left) {
    const qreal s = left ? 1 : -1, x0 = left ? 0 : 800;
    QPainterPath p;
    p.moveTo(x0 + s * 220, 308);
    p.lineTo(x0 + s * 166, 312);
    p.lineTo(x0 + s * 184, 333);
    p.lineTo(x0 + s * 166, 356);
    p.lineTo(x0 + s * 220, 350);
    p.closeSubpath();
    return p;
}

// A triangle from the front's lower corner (206, 338) to the tail's inner edge at x = 220, filled
// dark to show the cloth turning behind. It is mirrored the same way as the tail.
QPainterPath ribbon_fold(bool left) {
    const qreal s = left ? 1 : -1, x0 = left ? 0 : 800;
    QPainterPath p;
    p.moveTo(x0 + s * ribbon_left, 338);
    p.lineTo(x0 + s * 220, 350);
    p.lineTo(x0 + s * 220, 330);
    p.closeSubpath();
    return p;
}

// The body, tab and finials are united into one outline. Three radius-7 circles centred at y = 495
// then bite notches out of the body's bottom edge at 494. simplified() removes the overlaps the
// unions leave.
QPainterPath console_shape() {
    QPainterPath body;
    body.addRoundedRect(QRectF(150, 374, 598, 120), 14, 14);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(552, 462, 142, 54), 12, 12);
    QPainterPath finials;
    finials.moveTo(152, 398);
    finials.quadTo(140, 420, 122, 434);
    finials.quadTo(140, 448, 152, 470);
    finials.closeSubpath();
    finials.moveTo(746, 410);
    finials.quadTo(758, 426, 776, 440);
    finials.quadTo(758, 454, 746, 474);
    finials.closeSubpath();
    QPainterPath shape = body.united(tab).united(finials);
    for (qreal x : {262.0, 352.0, 442.0}) shape = shape.subtracted(circle(QPointF(x, 495), 7));
    return shape.simplified();
}

// The recessed well for the status lines, inset 6 pixels from the console body's top-left corner.
QPainterPath display_shape() {
    QPainterPath p;
    p.addRoundedRect(QRectF(156, 380, 368, 102), 8, 8);
    return p;
}

// ---------------------------------------------------------------- the fen

float far_ridge(float x) { return 238.0f - 30.0f * fbm(x / 52.0f, 0.5f, 4, 41); }
// Sits lower than the far ridge (baseline 259 against 238) with a finer noise scale, so it reads
// as the nearer hill line. Both ridges are sampled per column in sky_at.
float near_ridge(float x) { return 259.0f - 15.0f * fbm(x / 30.0f, 3.7f, 4, 43); }

// Layers are applied in order: gradient, moon glow, stars, moon disc, clouds, far ridge, near
// ridge. Each later layer is mixed over the result, so the ridges hide the moon and the clouds
// pass in front of it. The gradient runs from y = 36 to the horizon with a break at 55%: y = 152
// gives t = 0.5, about 0.91 of the way through the first segment.
Rgb sky_at(float x, float y) {
    const float t = std::clamp((y - 36.0f) / (float(horizon) - 36.0f), 0.0f, 1.0f);
    Rgb sky = t < 0.55f ? mix({9, 12, 30}, {26, 30, 60}, t / 0.55f) : mix({26, 30, 60}, {64, 90, 104}, (t - 0.55f) / 0.45f);
    const float d = std::hypot(x - float(moon.x()), y - float(moon.y()));
    const float glow = 0.55f * std::exp(-d / 75.0f) + 0.35f * std::exp(-d / 26.0f);
    sky = sky + Rgb{150, 172, 190} * glow;
    // Stars are kept out of the moon plus a 6-pixel margin, and above y = 236. Only hashes over
    // 0.9965 light a star, and b rescales that tail to 0–1, so star strength runs from 0.35 to
    // 0.95.
    if (d > moon_radius + 6) {
        const float h = hash01(int(x), int(y), 7);
        if (h > 0.9965f && y < 236) {
            const float b = (h - 0.9965f) / 0.0035f;
            sky = mix(sky, {214, 222, 236}, 0.35f + 0.6f * b);
        }
    }
    // cover antialiases the disc edge: d = 37.5 gives 1, d = 38 gives 0.5 and d = 38.5 gives 0.
    // Limb darkening dims the rim to 80% of the centre. rr is capped at 1 so the square root never
    // sees a negative number in the half-pixel fringe.
    if (d < moon_radius + 1) {
        const float cover = std::clamp(float(moon_radius) - d + 0.5f, 0.0f, 1.0f);
        const float rr = std::min(d / float(moon_radius), 1.0f);
        const float limb = 0.80f + 0.20f * std::sqrt(1.0f - rr * rr);
        const float maria = fbm(x / 17.0f, y / 17.0f, 3, 23);
        const float shade = 1.0f - 0.24f * smoothstep(0.45f, 0.72f, maria) - 0.03f * hash01(int(x), int(y), 29);
        sky = mix(sky, Rgb{238, 234, 214} * (limb * shade), cover);
    }
    // Thin clouds in front of the moon, lit along their edges by it.
    const float band = std::exp(-std::pow((y - 150.0f) / 55.0f, 2.0f));
    // The noise is stretched six times wider than tall (x/90 against y/15), so clouds come out as
    // long horizontal streaks. band confines them to a Gaussian around y = 150.
    const float c = fbm(x / 90.0f, y / 15.0f, 5, 31);
    const float density = smoothstep(0.52f, 0.74f, c) * band;
    const float lit = std::exp(-d / 85.0f);
    // Clouds lighten near the moon through lit, and also where the noise is thinner (c below
    // 0.72), which gives the lit edges.
    const Rgb cloud = mix({22, 26, 48}, {120, 132, 156}, std::min(1.0f, lit * 0.9f + (0.72f - c) * 0.4f));
    sky = mix(sky, cloud, density * 0.85f);

    // Ridges are sampled per pixel, so their edges get a coverage of their own.
    const float far = far_ridge(x);
    // Coverage is 1 for a pixel centre half a pixel below the ridge and falls to 0 half a pixel
    // above it: with the ridge at 240.2, fy = 240.5 gives 0.8.
    const float far_cover = std::clamp(y - far + 0.5f, 0.0f, 1.0f);
    if (far_cover > 0) {
        // The far ridge lightens from its crest down to the horizon, going at most 70% of the way
        // to the paler colour.
        const float haze = smoothstep(far, float(horizon), y);
        sky = mix(sky, mix({26, 38, 54}, {50, 70, 84}, haze * 0.7f), far_cover);
    }
    const float near_cover = std::clamp(y - near_ridge(x) + 0.5f, 0.0f, 1.0f);
    // The near ridge is mixed last, so it covers the far one wherever both reach.
    return mix(sky, {13, 20, 28}, near_cover);
}

// Water darkens from the horizon to y = 364. The square root front-loads the change, so a quarter
// of the way down is already halfway to the dark colour.
Rgb water_at(float x, float y) {
    const float t = std::clamp((y - float(horizon)) / (364.0f - float(horizon)), 0.0f, 1.0f);
    Rgb water = mix({44, 64, 78}, {5, 9, 14}, std::sqrt(t));
    // Noise squeezed vertically (y/2.4 against x/34) forms thin horizontal ripples that scale the
    // base brightness up and down.
    const float ripple = fbm(x / 34.0f, y / 2.4f, 3, 51) - 0.5f;
    water = water * (1.0f + 0.35f * ripple);
    const float dx = x - float(moon.x());
    // The reflection under the moon's x has two parts. A broad Gaussian of width 70 fades to
    // nothing at y = 364. A column widens from 9 pixels at the horizon to 53 at the bottom while
    // dimming by 60%, and shimmer breaks it into bright dashes.
    const float broad = std::exp(-std::pow(dx / 70.0f, 2.0f)) * 0.22f * (1 - t);
    const float width = 9.0f + 44.0f * t;
    const float column = std::exp(-std::pow(dx / width, 2.0f)) * (1.0f - 0.6f * t);
    const float shimmer = smoothstep(0.50f, 0.62f, fbm(x / 6.0f, y / 1.3f, 2, 53));
    return water + Rgb{190, 204, 204} * (broad + column * shimmer * 0.85f);
}

// Each reed takes four draws, then a fifth for the seed-head test, all from one Dice, so the seed
// fixes the whole clump. Bases sit at y = 368, below the inner circle's lowest point (363.5), so
// the ring's clip hides the roots.
void paint_reeds(QPainter &p, float from, float to, int count, std::uint32_t seed) {
    Dice dice(seed);
    const QColor ink(5, 8, 12);
    for (int i = 0; i < count; ++i) {
        const float x = dice.in(from, to), h = dice.in(26, 78), bend = dice.in(-14, 14), w = dice.in(1.6f, 2.8f);
        QPainterPath blade;
        blade.moveTo(x - w, 368);
        // The two quadratics meet at the tip (x + bend, 368 − h). The blade is 2w wide at its foot
        // and tapers to a point that leans by bend.
        blade.quadTo(x - w * 0.5f + bend * 0.3f, 368 - h * 0.6f, x + bend, 368 - h);
        blade.quadTo(x + w * 0.5f + bend * 0.3f, 368 - h * 0.6f, x + w, 368);
        blade.closeSubpath();
        p.fillPath(blade, ink);
        // A draw below 0.35 adds a head: a 4×12 rounded capsule at 86% of the height, turned by
        // 1.6 degrees per pixel of bend.
        if (dice.next() < 0.35f) {
            const QPointF head(x + bend * 0.82f, 368 - h * 0.86f);
            p.save();
            p.translate(head);
            p.rotate(bend * 1.6f);
            p.setBrush(ink);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(-2.0, -6.0, 4.0, 12.0), 2, 2);
            p.restore();
        }
    }
}

// angle is in degrees from vertical, positive leaning right, since x uses sin and y uses −cos.
// Each limb is a bowed quadratic, and its children start at its tip, 62–80% as long and 64% as
// wide (never under 0.8). dice is passed by reference, so the depth-first order of calls fixes
// every branch's shape.
void paint_branch(QPainter &p, QPointF from, float angle, float length, float width, int depth, Dice &dice) {
    const float a = angle * float(std::numbers::pi) / 180.0f;
    const QPointF to = from + QPointF(std::sin(a) * length, -std::cos(a) * length);
    const QPointF bow = (from + to) / 2 + QPointF(dice.in(-0.12f, 0.12f) * length, dice.in(-0.08f, 0.08f) * length);
    QPainterPath limb;
    limb.moveTo(from);
    limb.quadTo(bow, to);
    p.strokePath(limb, QPen(QColor(5, 8, 12), width, Qt::SolidLine, Qt::RoundCap));
    // Depth 0 strokes a twig with no children, so the call in paint_fen with depth 5 gives six
    // levels.
    if (depth == 0) return;
    // A draw below 0.3 adds a third child. The first two splay left and right by 16–38 degrees,
    // and the third leans right by only 0.2 of that.
    const int children = dice.next() < 0.3f ? 3 : 2;
    for (int i = 0; i < children; ++i) {
        const float spread = (i == 0 ? -1.0f : i == 1 ? 1.0f : 0.2f) * dice.in(16, 38);
        paint_branch(p, to, angle + spread + dice.in(-6, 6), length * dice.in(0.62f, 0.8f), std::max(0.8f, width * 0.64f),
                     depth - 1, dice);
    }
}

// The crag and the keep are united and filled once in a single colour.
void paint_keep(QPainter &p) {
    const QColor ink(9, 13, 20);
    QPainterPath crag;
    crag.moveTo(246, 270);
    crag.lineTo(258, 252);
    crag.lineTo(276, 240);
    crag.lineTo(290, 232);
    crag.lineTo(344, 234);
    crag.lineTo(358, 246);
    crag.lineTo(376, 262);
    crag.lineTo(388, 270);
    crag.closeSubpath();

    QPainterPath keep;
    // Winding fill lets the curtain-wall rectangle and the merlons fill where they overlap the
    // towers. Under Qt's default odd-even rule those overlaps would become holes.
    keep.setFillRule(Qt::WindingFill);
    // The great tower, its crown broken on one side.
    keep.moveTo(292, 236);
    keep.lineTo(293, 160);
    keep.lineTo(289, 156);
    keep.lineTo(289, 146);
    keep.lineTo(295, 146);
    keep.lineTo(295, 150);
    keep.lineTo(300, 150);
    keep.lineTo(300, 146);
    keep.lineTo(306, 146);
    keep.lineTo(306, 150);
    keep.lineTo(311, 150);
    keep.lineTo(313, 141);
    keep.lineTo(316, 152);
    keep.lineTo(319, 149);
    keep.lineTo(321, 158);
    keep.lineTo(318, 162);
    keep.lineTo(318, 236);
    keep.closeSubpath();
    // A slimmer tower with a spire, and the curtain wall between them.
    keep.moveTo(326, 238);
    keep.lineTo(327, 196);
    keep.lineTo(324, 192);
    keep.lineTo(333, 170);
    keep.lineTo(342, 192);
    keep.lineTo(339, 196);
    keep.lineTo(340, 238);
    keep.closeSubpath();
    keep.addRect(QRectF(276, 214, 74, 26));
    // Five 7×6 merlons every 15 pixels from x = 276, each overlapping the wall top at 214 by one
    // pixel so no seam shows.
    for (int i = 0; i < 5; ++i) keep.addRect(QRectF(276 + i * 15, 209, 7, 6));
    p.fillPath(crag.united(keep), ink);

    // Moonlight catches the right-hand edges of the stone.
    QPen rim(QColor(70, 92, 112, 150), 1.0);
    p.setPen(rim);
    // The lines sit on half-pixel x, so the 1-pixel pen covers exactly one column instead of
    // smearing over two.
    p.drawLine(QPointF(318.5, 163), QPointF(318.5, 212));
    p.drawLine(QPointF(340.5, 198), QPointF(340.5, 236));
    p.drawLine(QPointF(342, 234.5), QPointF(356, 246));
    p.setPen(Qt::NoPen);

    // Someone is still awake up there.
    for (const QRectF &window : {QRectF(303, 170, 3, 5), QRectF(331, 205, 2, 4), QRectF(296, 222, 2, 3)}) {
        paint_glow(p, window.center(), 9, QColor(255, 150, 60, 70));
        p.fillRect(window, QColor(255, 196, 110));
    }
}

// Works on raw pixels. paint_fen fills the whole box opaque, so each channel can be blended
// straight towards the mist colour with no unpremultiplying, and alpha is kept. Two Gaussian banks
// set the strength, one at y = 270 and a weaker one at y = 340. Rows where both are under 0.01 are
// skipped, and at most 55% of the mist colour is mixed in.
void paint_mist(QImage &image, const QRect &box) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float fy = float(y);
        const float bank = std::exp(-std::pow((fy - 270.0f) / 15.0f, 2.0f)) + 0.45f * std::exp(-std::pow((fy - 340.0f) / 12.0f, 2.0f));
        if (bank < 0.01f) continue;
        for (int x = box.left(); x <= box.right(); ++x) {
            const float m = smoothstep(0.35f, 0.8f, fbm(float(x) / 48.0f, fy / 7.0f, 4, 61)) * bank * 0.55f;
            const QRgb px = line[x];
            auto tone = [&](int c, float mist) { return std::clamp(int(std::lround(float(c) + (mist - float(c)) * m)), 0, 255); };
            line[x] = qRgba(tone(qRed(px), 118), tone(qGreen(px), 146), tone(qBlue(px), 156), qAlpha(px));
        }
    }
}

void paint_wisps(QPainter &p) {
    // The position and size arrays must both hold five entries to match the loop.
    const QPointF wisps[] = {{372, 282}, {404, 292}, {516, 276}, {268, 288}, {470, 352}};
    const qreal sizes[] = {6, 4, 5, 5, 4};
    for (int i = 0; i < 5; ++i) {
        // Each wisp is a wide faint halo 2.2 times its size under a small bright core 0.8 times
        // its size.
        paint_glow(p, wisps[i], sizes[i] * 2.2, QColor(90, 240, 200, 90));
        paint_glow(p, wisps[i], sizes[i] * 0.8, QColor(180, 255, 232, 235));
    }
}

// Order matters: per-pixel sky and water, then the keep, then mist over both, then wisps, reeds
// and the branch in front. The first painter lives in its own block, so it ends before paint_mist
// writes scanlines, and a fresh painter is opened afterwards. Pixels are sampled at their centres
// (+0.5), and int() truncates before the clamp catches glows over 255.
void paint_fen(QImage &image) {
    const QRect box(220, 20, 362, 362);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            const Rgb c = fy < float(horizon) ? sky_at(fx, fy) : water_at(fx, fy);
            line[x] = qRgb(std::clamp(int(c.r), 0, 255), std::clamp(int(c.g), 0, 255), std::clamp(int(c.b), 0, 255));
        }
    }
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint_keep(p);
    }
    paint_mist(image, box);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint_wisps(p);
    // Three reed clumps, each with its own seed. The branch is drawn before the last clump, so
    // those reeds overlap its foot.
    paint_reeds(p, 238, 306, 34, 101);
    paint_reeds(p, 462, 512, 22, 202);
    Dice dice(303);
    paint_branch(p, QPointF(534, 370), -6, 52, 7, 5, dice);
    paint_reeds(p, 512, 566, 18, 404);
}

// ---------------------------------------------------------------- the pieces

void paint_ring(QImage &image) {
    // The scene is rendered on a window-sized canvas so it can be drawn at (0, 0). The black
    // outside paint_fen's box never shows, because the clip circle (236.5 to 563.5 across) lies
    // inside that box.
    QImage fen(image.size(), QImage::Format_ARGB32_Premultiplied);
    fen.fill(Qt::black);
    paint_fen(fen);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel larger than the inner radius, so the scene runs under the dark outline drawn
    // later at the same radius and no gap opens between them.
    const QPainterPath inner = circle(ring_centre, ring_inner + 0.5);
    p.save();
    p.setClipPath(inner);
    p.drawImage(0, 0, fen);
    // The scene darkens towards the frame, as if seen through a window.
    QRadialGradient vignette(ring_centre, ring_inner);
    vignette.setColorAt(0.0, QColor(0, 0, 0, 0));
    vignette.setColorAt(0.78, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 170));
    p.fillPath(inner, vignette);
    p.restore();

    const QPainterPath band = circle(ring_centre, ring_outer).subtracted(circle(ring_centre, ring_inner));
    // Light stops at 0, 0.48 and 1, with dark ones at 0.22 and 0.74, give the band two highlights
    // and two shadows around its circle, starting from 118 degrees.
    QConicalGradient sheen(ring_centre, 118);
    const QColor light(238, 210, 142), mid(184, 140, 70), dark(104, 70, 30);
    sheen.setColorAt(0.00, light);
    sheen.setColorAt(0.10, mid);
    sheen.setColorAt(0.22, dark);
    sheen.setColorAt(0.36, mid);
    sheen.setColorAt(0.48, light);
    sheen.setColorAt(0.60, mid);
    sheen.setColorAt(0.74, dark);
    sheen.setColorAt(0.88, mid);
    sheen.setColorAt(1.00, light);
    p.fillPath(band, sheen);
    // The painter is ended before add_grain takes the image and begun again afterwards, so
    // painting and pixel work never overlap.
    p.end();
    add_grain(image, band.boundingRect().toAlignedRect(), 0.10f, 6, 71);

    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(12, 9, 6, 240), 2.0));
    p.drawEllipse(ring_centre, ring_outer - 1, ring_outer - 1);
    p.drawEllipse(ring_centre, ring_inner + 0.5, ring_inner + 0.5);
    p.setPen(QPen(QColor(255, 238, 196, 110), 1.0));
    p.drawEllipse(ring_centre, ring_outer - 2.5, ring_outer - 2.5);
    // Two engraved grooves with studs between them.
    for (qreal r : {166.5, 174.5}) {
        p.setPen(QPen(QColor(40, 26, 10, 200), 1.0));
        p.drawEllipse(ring_centre, r, r);
        p.setPen(QPen(QColor(255, 236, 190, 70), 1.0));
        p.drawEllipse(ring_centre + QPointF(0, 1), r, r);
    }
    // 24 studs, one every 15 degrees starting at 7.5, on radius 170.5 midway between the grooves.
    // Each gets a dark offset disc as its shadow and a radial gradient lit from the upper left.
    for (int i = 0; i < 24; ++i) {
        const qreal a = (i * 15 + 7.5) * std::numbers::pi / 180;
        const QPointF c = ring_centre + QPointF(std::cos(a), std::sin(a)) * 170.5;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 20, 8, 220));
        p.drawEllipse(c + QPointF(0.4, 0.6), 2.1, 2.1);
        QRadialGradient stud(c - QPointF(0.6, 0.8), 2.2);
        stud.setColorAt(0, QColor(255, 240, 196));
        stud.setColorAt(1, QColor(150, 108, 48));
        p.setBrush(stud);
        p.drawEllipse(c, 1.7, 1.7);
    }
}

// Steps run fill, grain, gilt rim, well, bar seat, finial diamonds, crescent emblem, then button
// shadows, each painted over the last. The fill gradient spans y = 374 to 516, from the body's top
// to the tab's bottom.
void paint_console(QImage &image) {
    const QPainterPath shape = console_shape();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 374, 0, 516);
    fill.setColorAt(0.0, QColor(44, 46, 53));
    fill.setColorAt(0.45, QColor(28, 29, 34));
    fill.setColorAt(1.0, QColor(17, 17, 20));
    p.fillPath(shape, fill);
    p.end();
    add_grain(image, shape.boundingRect().toAlignedRect(), 0.16f, 14, 83);

    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint_rim(p, shape, 5, Metal::Gold);

    // The well of the status lines and the total bar.
    const QPainterPath well = display_shape();
    QLinearGradient deep(0, 380, 0, 482);
    deep.setColorAt(0, QColor(10, 11, 14));
    deep.setColorAt(1, QColor(17, 18, 22));
    p.fillPath(well, deep);
    paint_inner_shadow(p, well, 6, 150);
    p.strokePath(well, QPen(QColor(122, 92, 50, 200), 1.0));
    p.strokePath(well.translated(0, 1), QPen(QColor(255, 230, 170, 18), 1.0));

    // The seat of the total bar, two pixels around it.
    const QRectF seat = QRectF(layout::qrect(layout::total_progress)).adjusted(-2, -2, 2, 2);
    p.fillRect(seat, QColor(5, 5, 7));
    p.setPen(QPen(QColor(150, 112, 58, 220), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(seat.adjusted(0.5, 0.5, -0.5, -0.5));

    // Small diamonds mark the finials' points.
    for (const QPointF &c : {QPointF(136, 434), QPointF(762, 440)}) {
        QPainterPath diamond;
        diamond.moveTo(c + QPointF(0, -5));
        diamond.lineTo(c + QPointF(5, 0));
        diamond.lineTo(c + QPointF(0, 5));
        diamond.lineTo(c + QPointF(-5, 0));
        diamond.closeSubpath();
        p.fillPath(diamond, metal_brush(Metal::Gold, diamond.boundingRect()));
        p.strokePath(diamond, QPen(QColor(20, 12, 6, 200), 1.0));
    }

    // The fen's crescent, engraved in gilt above the Start button.
    {
        const QPointF c(582, 399);
        // The crescent is a radius-9 disc minus a radius-7.5 disc shifted right and up, which
        // leaves the arc on the lower left. The four-point spark sits in the hollow, and a dark
        // copy offset by (0.6, 1) is filled first as a shadow.
        QPainterPath crescent = circle(c, 9).subtracted(circle(c + QPointF(4.5, -2.5), 7.5));
        QPainterPath spark;
        spark.moveTo(c + QPointF(6, -6));
        spark.lineTo(c + QPointF(7, -2.8));
        spark.lineTo(c + QPointF(10, -2));
        spark.lineTo(c + QPointF(7, -1.2));
        spark.lineTo(c + QPointF(6, 2));
        spark.lineTo(c + QPointF(5, -1.2));
        spark.lineTo(c + QPointF(2, -2));
        spark.lineTo(c + QPointF(5, -2.8));
        spark.closeSubpath();
        const QPainterPath emblem = crescent.united(spark);
        p.fillPath(emblem.translated(0.6, 1), QColor(0, 0, 0, 160));
        p.fillPath(emblem, metal_brush(Metal::DimGold, emblem.boundingRect()));
        // Gilt lines run outward from 16 to 46 pixels on each side of the emblem. On the left x0 =
        // 566 and x1 = 536, so std::min picks the rectangle's left edge while the gradient still
        // fades away from the emblem. A dark line one pixel below underlines each.
        for (qreal side : {-1.0, 1.0}) {
            const qreal x0 = c.x() + side * 16, x1 = c.x() + side * 46;
            QLinearGradient fade(x0, 0, x1, 0);
            fade.setColorAt(0, QColor(176, 136, 72, 170));
            fade.setColorAt(1, QColor(176, 136, 72, 0));
            p.fillRect(QRectF(std::min(x0, x1), c.y() - 0.5, 30, 1), fade);
            p.fillRect(QRectF(std::min(x0, x1), c.y() + 0.5, 30, 1), QColor(0, 0, 0, 90));
        }
    }

    // The big buttons stand out from the console on a soft shadow.
    for (const QRect &r : {layout::qrect(layout::start_btn), layout::qrect(layout::full_check_btn)}) {
        // Four nested rounded rectangles, each at alpha 28, are laid around a rectangle shrunk 4
        // pixels on each side and dropped towards the bottom. The centre, where all four overlap,
        // reaches about 37% black and fades outwards in steps.
        const QRectF below = QRectF(r).adjusted(4, 6, -4, 5);
        for (int i = 4; i >= 1; --i) {
            QPainterPath s;
            s.addRoundedRect(below.adjusted(-i, -i, i, i), 6 + i, 6 + i);
            p.fillPath(s, QColor(0, 0, 0, 28));
        }
    }
}

// Tails and folds go first so the front covers their inner ends. Each tail gets a dark cloth
// gradient, an inner gilt line, a dark outline, then its fold.
void paint_ribbon(QImage &image) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (bool left : {true, false}) {
        const QPainterPath tail = ribbon_tail(left);
        QLinearGradient cloth(0, 308, 0, 356);
        cloth.setColorAt(0, QColor(84, 14, 20));
        cloth.setColorAt(1, QColor(38, 5, 10));
        p.fillPath(tail, cloth);
        p.strokePath(inset_of(tail, 2.5), QPen(QColor(196, 150, 72, 200), 1.2));
        p.strokePath(tail, QPen(QColor(20, 4, 6), 1.5));
        p.fillPath(ribbon_fold(left), QColor(24, 3, 6));
    }
    const QPainterPath front = ribbon_front();
    QLinearGradient cloth(0, 282, 0, 338);
    cloth.setColorAt(0.0, QColor(138, 30, 34));
    cloth.setColorAt(0.45, QColor(104, 18, 24));
    cloth.setColorAt(1.0, QColor(56, 7, 13));
    p.fillPath(front, cloth);
    // Where the ribbon turns back at its ends it falls into shade.
    QLinearGradient turn(ribbon_left, 0, ribbon_right, 0);
    turn.setColorAt(0.0, QColor(0, 0, 0, 120));
    turn.setColorAt(0.12, QColor(0, 0, 0, 0));
    turn.setColorAt(0.88, QColor(0, 0, 0, 0));
    turn.setColorAt(1.0, QColor(0, 0, 0, 120));
    p.fillPath(front, turn);
    p.end();
    add_grain(image, front.boundingRect().toAlignedRect(), 0.12f, 5, 97);

    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hems copy the front's edges shifted 4 pixels inward and shortened by 2 at each end, so
    // they run parallel to the cloth. Each is stroked first as a shadow one pixel lower, then in
    // gold.
    QPainterPath top_hem, bottom_hem;
    top_hem.moveTo(ribbon_left + 2, 304);
    top_hem.quadTo(400, 286, ribbon_right - 2, 304);
    bottom_hem.moveTo(ribbon_left + 2, 334);
    bottom_hem.quadTo(400, 316, ribbon_right - 2, 334);
    for (const QPainterPath &hem : {top_hem, bottom_hem}) {
        p.strokePath(hem.translated(0, 1), QPen(QColor(30, 6, 6, 160), 1.4));
        p.strokePath(hem, QPen(metal_brush(Metal::Gold, QRectF(0, 286, 1, 50)), 1.4));
    }
    p.strokePath(front, QPen(QColor(22, 4, 7), 1.5));

    // The name follows the arch of the ribbon, letter by letter.
    QFont font = face(faces().serif, 25);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QString name = QStringLiteral("BRINDLEFEN");
    const QFontMetricsF metrics(font);
    // The whole word is centred on x = 400 using its measured width, and each letter then advances
    // pen_x by its own width.
    const qreal total = metrics.horizontalAdvance(name);
    qreal pen_x = 400 - total / 2;
    QPainterPath letters;
    for (const QChar ch : name) {
        const qreal advance = metrics.horizontalAdvance(ch);
        const qreal cx = pen_x + advance / 2;
        // Each letter's centre is placed on the ribbon's midline and turned by the midline's
        // slope, the derivative of ribbon_mid_y. At t = 0.25 the slope is −36·0.5/388 ≈ −0.046,
        // about −2.7 degrees, so letters left of centre tilt up to the right and those right of it
        // tilt down.
        const qreal t = (cx - ribbon_left) / (ribbon_right - ribbon_left);
        const qreal slope = -36 * (1 - 2 * t) / (ribbon_right - ribbon_left);
        QPainterPath glyph;
        // The glyph is built around the origin with its baseline 9 pixels below it. The transform
        // therefore turns it about its own centre on the midline before moving it into place.
        glyph.addText(-advance / 2 + 1.5, 9, font, QString(ch));
        QTransform place;
        place.translate(cx, ribbon_mid_y(cx));
        place.rotateRadians(std::atan(slope));
        letters.addPath(place.map(glyph));
        pen_x += advance;
    }
    QLinearGradient gilt(0, 290, 0, 322);
    gilt.setColorAt(0.0, QColor(255, 236, 172));
    gilt.setColorAt(0.45, QColor(226, 180, 92));
    gilt.setColorAt(1.0, QColor(150, 100, 40));
    draw_lettering(p, letters, gilt, QColor(26, 6, 6), QColor(255, 180, 90, 60));
}

// Steps run fill, grain, rim, ticks, star, inner ring, then cups. The fill's centre sits 14 left
// and 22 up with 1.3 times the radius, so the plate is lit from the upper left and darkest at its
// lower right.
void paint_seal(QImage &image) {
    const QPainterPath shape = circle(seal_centre, seal_radius);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(seal_centre - QPointF(14, 22), seal_radius * 1.3);
    fill.setColorAt(0.0, QColor(52, 55, 63));
    fill.setColorAt(0.6, QColor(30, 31, 37));
    fill.setColorAt(1.0, QColor(16, 16, 19));
    p.fillPath(shape, fill);
    p.end();
    add_grain(image, shape.boundingRect().toAlignedRect(), 0.16f, 12, 109);

    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint_rim(p, shape, 7, Metal::Gold);
    // A compass of engraved ticks inside the rim.
    for (int i = 0; i < 48; ++i) {
        // 48 ticks every 7.5 degrees reach inward from radius 65. Every sixth tick, at each 45
        // degrees, is 4.5 long instead of 2. A pale copy offset by (0.6, 0.8) follows each dark
        // tick as its highlight.
        const qreal a = i * 7.5 * std::numbers::pi / 180;
        const QPointF dir(std::cos(a), std::sin(a));
        const qreal len = i % 6 == 0 ? 4.5 : 2.0;
        p.setPen(QPen(QColor(6, 6, 8, 200), 1.2));
        p.drawLine(seal_centre + dir * 65.0, seal_centre + dir * (65.0 - len));
        p.setPen(QPen(QColor(214, 176, 106, 90), 1.0));
        p.drawLine(seal_centre + dir * 65.0 + QPointF(0.6, 0.8), seal_centre + dir * (65.0 - len) + QPointF(0.6, 0.8));
    }
    // A faint engraved star behind the buttons, so the seal is not a bare plate.
    QPainterPath star;
    for (int i = 0; i < 16; ++i) {
        const qreal a = (i * 22.5 - 90) * std::numbers::pi / 180;
        // Sixteen vertices start from the top. Every fourth (the compass points) sits at radius
        // 54, the remaining even ones (the diagonals) at 34, and the odd ones at 17 as notches,
        // giving four long and four short points.
        const qreal r = i % 4 == 0 ? 54.0 : i % 2 == 0 ? 34.0 : 17.0;
        const QPointF v = seal_centre + QPointF(std::cos(a), std::sin(a)) * r;
        if (i == 0) star.moveTo(v);
        else star.lineTo(v);
    }
    star.closeSubpath();
    // Eight spokes run from the centre to each point's tip, 54 long on the compass points and 34
    // on the diagonals, matching the outline.
    for (int i = 0; i < 8; ++i) {
        const qreal a = (i * 45 - 90) * std::numbers::pi / 180;
        star.moveTo(seal_centre);
        star.lineTo(seal_centre + QPointF(std::cos(a), std::sin(a)) * (i % 2 == 0 ? 54.0 : 34.0));
    }
    p.setBrush(Qt::NoBrush);
    // The faint pale copy is stroked first and the dark line over it.
    p.strokePath(star.translated(0.6, 0.8), QPen(QColor(214, 176, 106, 34), 1.0));
    p.strokePath(star, QPen(QColor(4, 4, 6, 120), 1.0));
    p.setPen(QPen(QColor(6, 6, 8, 210), 1.2));
    p.drawEllipse(seal_centre, 58.5, 58.5);
    p.setPen(QPen(QColor(214, 176, 106, 70), 1.0));
    p.drawEllipse(seal_centre + QPointF(0, 1), 58.5, 58.5);

    // The round buttons sit in shallow cups.
    for (const QRect &r : {layout::qrect(layout::website_btn), layout::qrect(layout::discord_btn), layout::qrect(layout::close_btn), layout::qrect(layout::min_btn)}) {
        // Each cup sits 1.5 pixels lower than its button and reaches 2.5 pixels beyond the
        // button's larger half-side, fading to clear at that edge.
        const QPointF c = QRectF(r).center() + QPointF(0, 1.5);
        const qreal radius = std::max(r.width(), r.height()) / 2.0 + 2.5;
        QRadialGradient cup(c, radius);
        cup.setColorAt(0.0, QColor(0, 0, 0, 150));
        cup.setColorAt(0.75, QColor(0, 0, 0, 110));
        cup.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(cup);
        p.drawEllipse(c, radius, radius);
    }
}

// Softens the outline a little inside and lays a short shadow around it, so the
// window sits on any desktop without a hard cut-out edge.
QImage finish_outline(const QImage &content) {
    // Coverage values run 0–255, as the shadow's division by 255 shows. m = min(a, soft) can only
    // thin the outline, and keep = m / a scales the premultiplied colours by the same factor as
    // alpha. The shadow is read from one pixel left and three up, so it falls right and down at up
    // to 60%.
    const int w = content.width(), h = content.height();
    const Plane coverage = alpha_of(content);
    Plane soft = coverage;
    blur(soft, 1, 1);
    Plane shadow = coverage;
    blur(shadow, 2, 3);

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(content.constScanLine(y));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = coverage.at(x, y);
            const float m = std::min(a, soft.at(x, y));
            const float s = 0.6f * shadow.get(x - 1, y - 3) / 255.0f;
            // The shadow fades out before the canvas edge, which must stay clear.
            const float edge = std::clamp(float(std::min({x, y, w - 1 - x, h - 1 - y})) / 3.0f, 0.0f, 1.0f);
            const float keep = a > 0 ? m / a : 0.0f;
            // The shadow goes under the content: opaque content (m = 255) stays 255, while bare
            // background under a full shadow gets 0.6·255 ≈ 153. edge then fades everything over
            // the outer 3 pixels, so x = 1 keeps a third.
            const float alpha = (m + s * (255.0f - m)) * edge;
            const float k = keep * edge;
            auto ch = [&](int c) { return std::clamp(int(std::lround(float(c) * k)), 0, 255); };
            const int out_alpha = std::clamp(int(std::lround(alpha)), 0, 255);
            // Each colour channel is capped at alpha so the result stays valid premultiplied data.
            dst[x] = qRgba(std::min(ch(qRed(src[x])), out_alpha), std::min(ch(qGreen(src[x])), out_alpha),
                           std::min(ch(qBlue(src[x])), out_alpha), out_alpha);
        }
    }
    return out;
}

}  // namespace

// Paints only the ring, on a window-sized canvas so the ring's coordinates hold, then crops its
// 356-pixel square from (222, 22).
QImage paint_emblem() {
    QImage image = new_canvas(layout::qrect(layout::window).width(), layout::qrect(layout::window).height());
    paint_ring(image);
    const QRectF box(ring_centre - QPointF(ring_outer, ring_outer), QSizeF(2 * ring_outer, 2 * ring_outer));
    return image.copy(box.toAlignedRect());
}

// Each piece paints over the previous ones. The console covers the ring's bottom edge (374 against
// 378), the ribbon lies across both, and the seal comes last. finish_outline runs once at the end,
// so the shadow follows the combined silhouette.
QImage paint_backdrop() {
    QImage image = new_canvas(layout::qrect(layout::window).width(), layout::qrect(layout::window).height());
    paint_ring(image);
    paint_console(image);
    paint_ribbon(image);
    paint_seal(image);
    return finish_outline(image);
}

}  // namespace skin
