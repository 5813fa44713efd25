// The desktop icon: the window's emblem, the fen through the gilded ring,
// scaled down to each size. The scene scales well, but the ring's engraving
// would blur into mud, so the ring is drawn afresh at every size.
#include "Pictures.h"

#include <QRadialGradient>

#include <algorithm>

namespace skin {

QImage paint_icon(int size) {
    const QImage emblem = paint_emblem();
    QImage icon = new_canvas(size, size);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal half = size / 2.0;
    const QPointF centre(half, half);
    // The band is a twelfth of the radius on the window; small icons get a
    // wider one so that the gold still reads as a ring.
    const qreal band = std::max(1.6, size * 0.075);
    const qreal outer = half - 0.5, inner = outer - band;

    QPainterPath window;
    window.addEllipse(centre, inner + 0.5, inner + 0.5);
    p.save();
    p.setClipPath(window);
    // The ring of the emblem lies outside the scale's circle, so only the scene shows.
    const qreal scene = emblem.width() * 163.0 / 178.0;
    const qreal scale = 2 * (inner + 0.5) / scene;
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-emblem.width() / 2.0, -emblem.height() / 2.0);
    p.drawImage(0, 0, emblem);
    p.restore();

    QPainterPath ring;
    ring.addEllipse(centre, outer, outer);
    ring.addEllipse(centre, inner, inner);
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, metal_brush(Metal::Gold, QRectF(0, 0, size, size)));
    QRadialGradient shade(centre, outer);
    shade.setColorAt(inner / outer, QColor(40, 26, 10, 150));
    shade.setColorAt((inner + band * 0.4) / outer, QColor(40, 26, 10, 0));
    shade.setColorAt(1.0, QColor(40, 26, 10, 120));
    p.fillPath(ring, shade);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(12, 9, 6, 230), std::max(1.0, size / 128.0)));
    p.drawEllipse(centre, outer - 0.25, outer - 0.25);
    p.drawEllipse(centre, inner, inner);
    p.end();
    return icon;
}

}  // namespace skin
