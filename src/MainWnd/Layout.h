#pragma once
// The window's places (Face/WindowLayout.h) in Qt's types, for the Qt window,
// its tests and the skin painter.
#include "Face/WindowLayout.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace layout {

inline QRect qrect(Rect r) { return {r.x, r.y, r.width, r.height}; }
inline QSize qsize(Size s) { return {s.width, s.height}; }
inline QPoint qpoint(Point p) { return {p.x, p.y}; }
inline QColor qcolour(Rgb c) { return QColor(c.red, c.green, c.blue); }
inline QFont qfont(const FontSpec &spec) {
    QFont font(QString::fromUtf8(spec.family));
    font.setPixelSize(spec.pixel_size);
    if (spec.bold) font.setWeight(QFont::Bold);
    return font;
}

}  // namespace layout
