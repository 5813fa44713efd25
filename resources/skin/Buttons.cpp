// Buttons: gilt frames around lacquer or slate, in four looks each. Every shape
// is inset by half a pixel so the corners stay fully transparent and the
// window's region can cut them away.
#include "Pictures.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace skin {

namespace {

// Colours of a face from top to bottom, plus a glow; a default-constructed glow is invalid, so
// paint_under_glow returns without drawing anything.
struct Fill {
    QColor top, middle, bottom;
    QColor glow;  // invalid: none
};

// Ember gives the reds and every other tone the slate blues. Up and Disabled both leave the switch
// and take the resting fill at the end; the disabled look is produced later by finish. Only Over
// carries a glow, so only hovered word and tag buttons light from below.
Fill word_fill(Tone tone, Look look) {
    const bool ember = tone == Tone::Ember;
    switch (look) {
    case Look::Over:
        return ember ? Fill{{196, 58, 38}, {146, 30, 26}, {84, 12, 14}, {255, 150, 70, 120}}
                     : Fill{{70, 112, 118}, {42, 74, 82}, {20, 38, 44}, {110, 250, 214, 90}};
    case Look::Down:
        return ember ? Fill{{92, 14, 16}, {74, 11, 13}, {48, 6, 9}, {}} : Fill{{26, 42, 48}, {20, 32, 38}, {12, 20, 24}, {}};
    case Look::Up:
    case Look::Disabled:
        break;
    }
    return ember ? Fill{{158, 36, 30}, {114, 20, 22}, {64, 8, 12}, {}} : Fill{{54, 82, 90}, {33, 52, 60}, {16, 27, 33}, {}};
}

// The stops are placed within `box`, and callers pass the face's bounding rectangle, so the three
// colours span exactly the face's height with the middle colour halfway down.
QBrush vertical(const Fill &fill, const QRectF &box) {
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0.0, fill.top);
    g.setColorAt(0.5, fill.middle);
    g.setColorAt(1.0, fill.bottom);
    return g;
}

// Over gets a lighter, warmer pair of stops; Up, Down and Disabled all share the other pair.
QBrush parchment(const QRectF &box, Look look) {
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    if (look == Look::Over) {
        g.setColorAt(0, QColor(255, 246, 222));
        g.setColorAt(1, QColor(246, 214, 160));
    } else {
        g.setColorAt(0, QColor(246, 232, 200));
        g.setColorAt(1, QColor(218, 190, 142));
    }
    return g;
}

// The light falls from above: a soft sheen on the upper half of a face.
void paint_sheen(QPainter &p, const QPainterPath &face, Look look) {
    const QRectF box = face.boundingRect();
    // The gradient ends at 55 % of the face's height, so the lower part gets no sheen. For a face
    // 20 pixels tall it fades out 11 pixels below the top. A pressed face gets a much fainter
    // start alpha, 14 against 54, so it reads as sunk out of the light.
    QLinearGradient sheen(box.topLeft(), QPointF(box.left(), box.top() + box.height() * 0.55));
    sheen.setColorAt(0, QColor(255, 240, 220, look == Look::Down ? 14 : 54));
    sheen.setColorAt(1, QColor(255, 240, 220, 0));
    p.fillPath(face, sheen);
}

// The glow is a circle at the face's bottom centre, with a radius of 0.55 × width. It is then
// squashed vertically about that point by min(1, 1.6 × height / width). For a 120 × 40 face the
// factor is about 0.53, so the circle becomes a low ellipse. For a round face the factor is 1 and
// the circle is kept. The clip keeps the glow inside the face, and save/restore undoes the clip
// and the transform.
void paint_under_glow(QPainter &p, const QPainterPath &face, const QColor &glow) {
    if (!glow.isValid()) return;
    const QRectF box = face.boundingRect();
    QRadialGradient g(QPointF(box.center().x(), box.bottom()), box.width() * 0.55);
    g.setColorAt(0, glow);
    g.setColorAt(1, QColor(glow.red(), glow.green(), glow.blue(), 0));
    p.save();
    p.setClipPath(face);
    p.translate(box.center().x(), box.bottom());
    p.scale(1.0, std::min(1.0, box.height() * 1.6 / box.width()));
    p.translate(-box.center().x(), -box.bottom());
    // The filled rectangle reaches 4 heights above and below the face. Even after the vertical
    // squash, the gradient therefore still covers the whole clipped face.
    p.fillRect(QRectF(box.left(), box.top() - box.height() * 4, box.width(), box.height() * 8), g);
    p.restore();
}

// `image` arrives by value, so dim changes this copy only. Only the disabled look is pulled 85 %
// towards grey and down to 60 % brightness; the other three looks are returned unchanged.
QImage finish(QImage image, Look look) {
    if (look == Look::Disabled) dim(image, image.rect(), 0.85f, 0.6f);
    return image;
}

// The 12 x 11 window buttons: at that size a bevel and a drop shadow blur
// into the glyph, so the gem is flat colour inside a dark edge and a thin gilt
// line, and the glyph is a bold, pixel-aligned light stroke. Pressed, the gem
// sinks: darker, its gilt dimmed and the glyph a pixel lower.
QImage paint_gem(QSize size, Glyph glyph, Look look) {
    QImage image = new_canvas(size.width(), size.height());
    const QRectF box(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const bool red = glyph == Glyph::Close;
    const bool down = look == Look::Down, over = look == Look::Over;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The dark disc drawn first becomes the gem's dark edge once the coloured face covers all but
    // its outer 1.2 pixels.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(14, 9, 6));
    p.drawEllipse(box);
    const QRectF face = box.adjusted(1.2, 1.2, -1.2, -1.2);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    QColor high = red ? QColor(226, 70, 52) : QColor(86, 136, 150), low = red ? QColor(142, 24, 22) : QColor(34, 66, 80);
    // Hover only lightens both stops. A press swaps them, so the gradient runs dark at the top and
    // light at the bottom, and then darkens the new top more strongly than the bottom.
    if (over) {
        high = high.lighter(125);
        low = low.lighter(130);
    }
    if (down) {
        std::swap(high, low);
        high = high.darker(150);
        low = low.darker(120);
    }
    fill.setColorAt(0, high);
    fill.setColorAt(1, low);
    p.setBrush(fill);
    p.drawEllipse(face);
    p.setBrush(Qt::NoBrush);
    // A 0.9-pixel gilt line sits 0.6 pixels inside the outline, on the dark edge, and its
    // brightness follows the look.
    p.setPen(QPen(down ? QColor(120, 88, 40) : over ? QColor(255, 222, 140) : QColor(204, 160, 82), 0.9));
    p.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));

    // Whole pixels, no smoothing: at this size an anti-aliased glyph is a blur.
    // The glyph is centred on the gem and drops a row when pressed.
    const QColor ink = down ? QColor(226, 210, 178) : QColor(254, 248, 232);
    // The glyph occupies a 6 × 5 pixel cell. Integer division centres it: on the 12 × 11 gem, left
    // = 3 and top = 3, or 4 when pressed.
    const int left = (size.width() - 6) / 2, top = (size.height() - 5) / 2 + (down ? 1 : 0);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (glyph == Glyph::Close) {
        // Two strokes two pixels wide crossing in the middle.
        for (int i = 0; i < 5; ++i) {
            // Row i paints two pixels along each diagonal. At i = 2 both strokes land on left + 2,
            // so the cross meets in one shared centre pair of pixels.
            p.fillRect(left + i, top + i, 2, 1, ink);
            p.fillRect(left + 4 - i, top + i, 2, 1, ink);
        }
    } else {
        // Minimise is a 6 × 2 bar on the lowest two rows of the glyph cell.
        p.fillRect(left, top + 3, 6, 2, ink);
    }
    p.end();
    return image;
}

}  // namespace

QImage paint_word_button(QSize size, const QString &word, qreal pixel_size, Look look, Tone tone) {
    QImage image = new_canvas(size.width(), size.height());
    // A chamfer of 26 % of the height is rounded to whole pixels, so a 40-pixel button gets 10.4 →
    // 10 and a 3-pixel rim.
    const qreal rim = size.height() >= 32 ? 3.0 : 2.0;
    const qreal chamfer = std::round(size.height() * 0.26);
    const QRectF box(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const QPainterPath outer = octagon(box, chamfer);
    // The face is inset by the rim on all sides. Its chamfer shrinks by rim × 0.414 (√2 − 1) so
    // that its diagonals stay parallel to the outer ones: with rim 3 and chamfer 10, the face's
    // chamfer is about 8.76.
    const QPainterPath face = octagon(box.adjusted(rim, rim, -rim, -rim), chamfer - rim * 0.414);
    const Fill fill = word_fill(tone, look);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(face, vertical(fill, face.boundingRect()));
    }
    add_grain(image, image.rect(), 0.06f, 5, tone == Tone::Ember ? 131 : 137);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The order matters. Glow and sheen lie on the face, the inner shadow darkens its edge (deeper
    // and stronger when pressed), and the rim is laid last so it covers the face's border.
    paint_under_glow(p, face, fill.glow);
    paint_sheen(p, face, look);
    paint_inner_shadow(p, face, look == Look::Down ? 4 : 2, look == Look::Down ? 170 : 90);
    paint_rim(p, outer, rim, look == Look::Over ? Metal::Gold : Metal::DimGold);
    if (look == Look::Over) {
        // A brighter gilt edge on hover.
        p.save();
        // The 2 × rim stroke is centred on the outline and clipped to it, so only its inner half
        // shows, exactly over the rim band.
        p.setClipPath(outer);
        p.strokePath(outer, QPen(QColor(255, 226, 150, 90), 2 * rim));
        p.restore();
    }

    const QFont font = face_font(pixel_size);
    const QPainterPath text = text_path(word, font, face.boundingRect(), QPointF(0, look == Look::Down ? 1 : 0));
    const QColor outline = tone == Tone::Ember ? QColor(36, 6, 6) : QColor(4, 12, 16);
    QColor glow;
    // Outside hover, `glow` stays invalid and draw_lettering skips the glow strokes.
    if (look == Look::Over) glow = tone == Tone::Ember ? QColor(255, 196, 110, 150) : QColor(150, 255, 226, 130);
    draw_lettering(p, text, parchment(text.boundingRect(), look), outline, glow);
    p.end();
    return finish(image, look);
}

QImage paint_round_button(QSize size, Glyph glyph, Look look) {
    // Below 16 pixels wide, the gradient disc and path glyphs give way to the flat, pixel-aligned
    // gem.
    if (size.width() < 16) return paint_gem(size, glyph, look);
    QImage image = new_canvas(size.width(), size.height());
    const qreal rim = 2.2;
    const QRectF box(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    QPainterPath outer;
    outer.addEllipse(box);
    QPainterPath face;
    face.addEllipse(box.adjusted(rim, rim, -rim, -rim));
    const bool red = glyph == Glyph::Close;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre is moved up and left by 12 % of the width and 20 % of the height, so
    // the brightest part of the disc sits towards the light.
    QRadialGradient disc(box.center() - QPointF(box.width() * 0.12, box.height() * 0.2), box.width() * 0.62);
    const QColor c0 = red ? QColor(214, 74, 56) : QColor(70, 98, 106);
    const QColor c1 = red ? QColor(128, 22, 22) : QColor(30, 44, 52);
    const QColor c2 = red ? QColor(62, 8, 10) : QColor(12, 18, 22);
    const qreal boost = look == Look::Over ? 1.3 : look == Look::Down ? 0.65 : 1.0;
    // Each channel is scaled and capped at 255: a hovered red's 214 × 1.3 = 278 becomes 255. The
    // returned colour is always opaque.
    auto lit = [boost](QColor c) {
        return QColor(std::min(255, int(c.red() * boost)), std::min(255, int(c.green() * boost)), std::min(255, int(c.blue() * boost)));
    };
    disc.setColorAt(0.0, lit(c0));
    disc.setColorAt(0.55, lit(c1));
    disc.setColorAt(1.0, lit(c2));
    p.fillPath(face, disc);
    // Unlike word buttons, whose glow comes from their Fill, round buttons choose their hover glow
    // here by glyph colour.
    if (look == Look::Over) paint_under_glow(p, face, red ? QColor(255, 140, 90, 120) : QColor(110, 250, 214, 110));
    paint_sheen(p, face, look);
    paint_rim(p, outer, rim, look == Look::Over ? Metal::Gold : Metal::DimGold);

    const QColor ink = look == Look::Over ? QColor(255, 246, 224) : look == Look::Down ? QColor(204, 188, 152) : QColor(242, 228, 194);
    const QColor shade(8, 6, 6, 200);
    // Glyph coordinates below are relative to the button's centre, and in fixed pixels, so glyphs
    // keep their size whatever the button's size. A press drops them half a pixel.
    p.translate(box.center() + QPointF(0, look == Look::Down ? 0.5 : 0));
    auto stroke = [&](const QPainterPath &path, qreal width) {
        // The shadow copy lies 0.8 pixels lower and 0.6 pixels wider, and the ink stroke drawn
        // over it leaves only a dark lip underneath.
        p.strokePath(path.translated(0, 0.8), QPen(shade, width + 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.strokePath(path, QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    switch (glyph) {
    case Glyph::Close: {
        QPainterPath x;
        x.moveTo(-2.0, -2.0);
        x.lineTo(2.0, 2.0);
        x.moveTo(2.0, -2.0);
        x.lineTo(-2.0, 2.0);
        stroke(x, 1.3);
        break;
    }
    case Glyph::Minimise: {
        QPainterPath bar;
        bar.moveTo(-2.3, 0.6);
        bar.lineTo(2.3, 0.6);
        stroke(bar, 1.5);
        break;
    }
    case Glyph::Globe: {
        QPainterPath globe;
        globe.addEllipse(QPointF(0, 0), 6.5, 6.5);
        globe.addEllipse(QPointF(0, 0), 2.8, 6.5);
        globe.moveTo(-6.5, 0);
        globe.lineTo(6.5, 0);
        globe.moveTo(-5.4, -3.4);
        globe.lineTo(5.4, -3.4);
        globe.moveTo(-5.4, 3.4);
        globe.lineTo(5.4, 3.4);
        stroke(globe, 1.15);
        break;
    }
    case Glyph::Chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(-7.5, -6.0, 15.0, 10.5), 4, 4);
        QPainterPath tail;
        tail.moveTo(-4.5, 3.0);
        tail.lineTo(-6.0, 8.0);
        tail.lineTo(0.5, 3.5);
        tail.closeSubpath();
        const QPainterPath speech = bubble.united(tail);
        p.fillPath(speech.translated(0, 0.8), shade);
        p.fillPath(speech, ink);
        p.setPen(Qt::NoPen);
        // The dots take the disc's mid-tone at this look's brightness, so they read as holes
        // through the bubble to the face.
        p.setBrush(lit(c1));
        for (qreal x : {-3.4, 0.0, 3.4}) p.drawEllipse(QPointF(x, -0.8), 1.2, 1.2);
        break;
    }
    case Glyph::LetterF: {
        // The box is centred on the translated origin; text_path rounds its shift, so the letter
        // lands on whole pixels relative to the button's centre.
        const QPainterPath f = text_path(QStringLiteral("f"), face_font(15), QRectF(-6, -6, 12, 12));
        p.fillPath(f.translated(0, 0.8), shade);
        p.fillPath(f, ink);
        break;
    }
    }
    p.end();
    return finish(image, look);
}

QImage paint_tag_button(QSize size, const QString &word, qreal pixel_size, Look look) {
    QImage image = new_canvas(size.width(), size.height());
    const QRectF box(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    // Below 16 pixels tall the plaque is a rounded rectangle with a 1-pixel rim; otherwise it is
    // an octagon with a 5-pixel chamfer and a 1.8-pixel rim.
    const bool small = size.height() < 16;
    const qreal rim = small ? 1.0 : 1.8;
    const QPainterPath outer = small ? [&] {
        QPainterPath rounded;
        rounded.addRoundedRect(box, 3, 3);
        return rounded;
    }()
                                     : octagon(box, 5);
    // inset_of works for either outline, whereas the octagon-specific chamfer arithmetic of the
    // word buttons would not.
    const QPainterPath face = inset_of(outer, rim);
    // Tags always use the slate fill, without grain or an inner shadow.
    const Fill fill = word_fill(Tone::Slate, look);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(face, vertical(fill, face.boundingRect()));
    paint_under_glow(p, face, fill.glow);
    paint_sheen(p, face, look);
    paint_rim(p, outer, rim, look == Look::Over ? Metal::Gold : Metal::DimGold);
    const QPainterPath text =
        text_path(word, face_font(pixel_size), face.boundingRect(), QPointF(0, look == Look::Down ? 1 : 0));
    if (small) {
        // Too small for an outline: a plain drop keeps the letters legible.
        p.fillPath(text.translated(0, 1), QColor(4, 8, 10, 200));
        p.fillPath(text, parchment(text.boundingRect(), look));
    } else {
        draw_lettering(p, text, parchment(text.boundingRect(), look), QColor(4, 12, 16),
                       look == Look::Over ? QColor(150, 255, 226, 110) : QColor());
    }
    p.end();
    return finish(image, look);
}

}  // namespace skin
