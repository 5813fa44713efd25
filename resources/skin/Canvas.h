#pragma once
// Drawing helpers shared by every picture of the skin: deterministic noise,
// blurs, metal rims, lettering and the final clean-up before a PNG is written.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdint>
#include <vector>

namespace skin {

// The two faces every picture is lettered with, registered from font files so
// that the output never depends on the machine's font configuration.
struct Faces {
    QString sans;   // the launcher's own embedded face
    QString serif;  // the title lettering only
};
const Faces &faces();
bool load_faces(const QString &sans_file, const QString &serif_file);

// The four looks of a button.
enum class Look { Up, Over, Down, Disabled };

// Hash-based noise: the same numbers on every run and every machine.
float hash01(int x, int y, std::uint32_t seed);
float value_noise(float x, float y, std::uint32_t seed);
float fbm(float x, float y, int octaves, std::uint32_t seed);

QImage new_canvas(int width, int height);

// A single-channel plane of floats, used for masks, glows and shadows.
struct Plane {
    int width = 0, height = 0;
    std::vector<float> v;
    Plane(int w, int h) : width(w), height(h), v(std::size_t(w) * h, 0.0f) {}
    float &at(int x, int y) { return v[std::size_t(y) * width + x]; }
    float at(int x, int y) const { return v[std::size_t(y) * width + x]; }
    float get(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : at(x, y); }
};
Plane alpha_of(const QImage &premultiplied);
// Repeated box blurs approach a Gaussian; three passes are plenty for the eye.
void blur(Plane &plane, int radius, int passes = 3);

// Multiplies the colour of the painted pixels inside `area` by a grain of
// `amount` (0.1 = ±10 %), coarse noise of `scale` pixels plus fine speckle.
void add_grain(QImage &image, const QRect &area, float amount, float scale, std::uint32_t seed);

// Pulls the colours of the painted pixels inside `area` towards grey and darker:
// the disabled look of a button drawn in its normal look.
void dim(QImage &image, const QRect &area, float desaturate, float darken);

QFont face(const QString &family, qreal pixel_size);
// The launcher's own face: what the labels use, so the buttons match them.
QFont face_font(qreal pixel_size);
// The outline of `text`, its ink centred in `box` with the baseline on whole
// pixels, so stems stay crisp.
QPainterPath text_path(const QString &text, const QFont &font, const QRectF &box, QPointF nudge = {});
// Engraved lettering: a dark outline and drop, an optional glow, then the fill.
void draw_lettering(QPainter &painter, const QPainterPath &text, const QBrush &fill, const QColor &outline,
                    const QColor &glow = QColor());

// A bevelled metal rim of `width` pixels laid along the inside of `shape`.
enum class Metal { Gold, DimGold, Pewter };
QBrush metal_brush(Metal metal, const QRectF &box);
void paint_rim(QPainter &painter, const QPainterPath &shape, qreal width, Metal metal);
// The part of `shape` farther than `inset` pixels from its outline.
QPainterPath inset_of(const QPainterPath &shape, qreal inset);
// A soft dark band along the inside of `shape`, as if it were sunk in.
void paint_inner_shadow(QPainter &painter, const QPainterPath &shape, qreal depth, int strength);

QPainterPath octagon(const QRectF &box, qreal chamfer);

// A radial glow of `color`, fading to nothing at `radius`.
void paint_glow(QPainter &painter, QPointF centre, qreal radius, QColor color);

// Writes the picture as a PNG. The launcher's foreground window treats pure
// white as see-through, so no pixel may be pure white; `opaque` pictures are
// stored without an alpha channel.
bool save_png(const QImage &image, const QString &path, bool opaque = false);

}  // namespace skin
