#pragma once
// Small images for the skin tests, and ways to look at composed pixels.
#include <QBuffer>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

inline QImage filled_image(int width, int height, QRgb colour, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// Every pixel different, alpha included, the same for the same seed.
inline QImage noise_image(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, static_cast<QRgb>(random()));
    return image;
}

inline std::vector<std::uint8_t> png_file(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// The smallest rectangle holding every pixel that matches; empty when none does.
inline QRect bounding_box(const QImage &image, const std::function<bool(QRgb)> &matches) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (matches(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

inline QRect ltrb(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Readable failure messages for the Qt types the tests compare.
inline void PrintTo(const QRect &rect, std::ostream *os) {
    *os << "(" << rect.left() << ", " << rect.top() << ", " << rect.right() + 1 << ", " << rect.bottom() + 1 << ")";
}
inline void PrintTo(const QImage &image, std::ostream *os) {
    *os << image.width() << "x" << image.height() << " image, format " << image.format();
}
