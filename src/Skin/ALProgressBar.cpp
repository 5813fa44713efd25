/*
 * Setters store a value and call Paint, which composes the whole picture into FBuffer, marks it
 * current and makes Qt paint at once. paintEvent copies FBuffer to the screen, but composes afresh
 * when the buffer is not marked current or no longer matches the control's size; it then clears
 * the mark. ComposeBuffer fills the buffer with black and draws the background. It then asks
 * face::bar_parts for the revealed bar and peak rectangles, draws those parts, and lays the
 * decoration on top.
 */
#include "ALProgressBar.h"

#include "Face/BarParts.h"

#include <QPainter>

namespace {

QRect qrect(layout::Rect r) { return {r.x, r.y, r.width, r.height}; }

QImage without_alpha(const QImage &image) {
    // Dropping alpha converts to RGB32; an image without an alpha channel is returned unchanged.
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
}

}  // namespace

// The control starts at 200x20 until a background gives it that image's size.
TALProgressBar::TALProgressBar(QWidget *parent) : QWidget(parent) { resize(200, 20); }

void TALProgressBar::SetProgressDirection(TProgressDirection value) { Store(FDirection, value); }
void TALProgressBar::SetBar(const QImage &value) { Store(FBar, without_alpha(value)); }
void TALProgressBar::SetDecoration(const QImage &value) { Store(FDecoration, value); }
void TALProgressBar::SetPeak(const QImage &value) { Store(FPeak, value); }
void TALProgressBar::SetDecorX(int value) { Store(FDecorationOffsetX, value); }
void TALProgressBar::SetDecorY(int value) { Store(FDecorationOffsetY, value); }
void TALProgressBar::SetPeakX(int value) { Store(FPeakOffsetX, value); }
void TALProgressBar::SetPeakY(int value) { Store(FPeakOffsetY, value); }
void TALProgressBar::SetMin(std::int64_t value) { Store(FMin, value); }
void TALProgressBar::SetMax(std::int64_t value) { Store(FMax, value); }
void TALProgressBar::SetPosition(std::int64_t value) { Store(FPosition, value); }

void TALProgressBar::SetBackground(const QImage &value) {
    FBackground = without_alpha(value);
    // The resize comes before Paint so that the buffer is composed at the background's size.
    resize(FBackground.size());
    Paint();
}

void TALProgressBar::Paint() {
    ComposeBuffer();
    FBufferCurrent = true;
    // Qt reaches the screen only from paintEvent; repaint() runs it before
    // returning (when the control is on screen at all).
    repaint();
}

void TALProgressBar::paintEvent(QPaintEvent *) {
    // A size mismatch occurs when the control was resized after the last composition.
    if (!FBufferCurrent || FBuffer.size() != size()) ComposeBuffer();
    QPainter(this).drawImage(0, 0, FBuffer);
    // Later paints come from the window system; the images may have been
    // loaded directly in between, so those compose afresh.
    FBufferCurrent = false;
}

void TALProgressBar::ComposeBuffer() {
    const int W = width(), H = height();
    // The buffer is reallocated only when the size changes; a zero width or height leaves it null,
    // and nothing is composed.
    if (FBuffer.size() != QSize(W, H)) FBuffer = QImage(W, H, QImage::Format_RGB32);
    if (FBuffer.isNull()) return;
    // Uncovered parts are the same on every paint, whatever was drawn before.
    FBuffer.fill(Qt::black);
    QPainter painter(&FBuffer);
    painter.drawImage(0, 0, FBackground);

    face::BarState state;
    state.direction = static_cast<face::BarDirection>(FDirection);
    state.control = {W, H};
    state.min = FMin;
    state.max = FMax;
    state.position = FPosition;
    if (!FPeak.isNull()) state.peak = {FPeak.width(), FPeak.height()};
    state.peak_offset = {FPeakOffsetX, FPeakOffsetY};
    const face::BarParts parts = face::bar_parts(state);
    if (parts.bar) {
        // Source and destination share the same point, so the bar image is aligned to the
        // control's top-left. Only the part of the rectangle that lies inside the image is copied:
        // a 150x20 bar rectangle over a 100x20 image copies (0,0,100,20).
        const QRect copied = qrect(*parts.bar).intersected(FBar.rect());
        // The bar replaces the pixels instead of blending. Source mode is then reset, so the
        // peak's alpha still blends over the bar.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(copied.topLeft(), without_alpha(FBar), copied);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The peak image is drawn into the rectangle bar_parts gives, scaled to fit it.
    if (parts.peak) painter.drawImage(qrect(*parts.peak), FPeak);

    // The decoration is drawn last and unscaled at its offsets, so it covers the bar and the peak.
    if (!FDecoration.isNull()) painter.drawImage(FDecorationOffsetX, FDecorationOffsetY, FDecoration);
}
