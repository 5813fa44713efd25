#include "ALProgressBar.h"

#include <QPainter>

namespace {

int half(int v) { return v / 2; }  // C++ division truncates toward zero, as the layout needs

QRect ltrb(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

QImage without_alpha(const QImage &image) {
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
}

}  // namespace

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
    if (!FBufferCurrent || FBuffer.size() != size()) ComposeBuffer();
    QPainter(this).drawImage(0, 0, FBuffer);
    // Later paints come from the window system; the images may have been
    // loaded directly in between, so those compose afresh.
    FBufferCurrent = false;
}

int TALProgressBar::FilledLength(int extent) const {
    // Exact arithmetic: byte counts of many gigabytes times the extent must not overflow.
    const __int128 filled = (static_cast<__int128>(FPosition) - FMin) * extent / (static_cast<__int128>(FMax) - FMin);
    return filled > extent ? extent : static_cast<int>(filled);
}

void TALProgressBar::ComposeBuffer() {
    const int W = width(), H = height();
    if (FBuffer.size() != QSize(W, H)) FBuffer = QImage(W, H, QImage::Format_RGB32);
    if (FBuffer.isNull()) return;
    // Uncovered parts are the same on every paint, whatever was drawn before.
    FBuffer.fill(Qt::black);
    QPainter painter(&FBuffer);
    painter.drawImage(0, 0, FBackground);

    if (FPosition > FMin && FMax > FMin) {
        const bool horizontal = FDirection == pdLeftToRight || FDirection == pdRightToLeft;
        const bool reversed = FDirection == pdRightToLeft || FDirection == pdBottomToTop;
        const int extent = horizontal ? W : H;
        const int e = FilledLength(extent);
        const int edge = reversed ? extent - e : e;  // the moving edge along the bar

        const QRect bar = horizontal ? (reversed ? ltrb(edge, 0, W, H) : ltrb(0, 0, edge, H))
                                     : (reversed ? ltrb(0, edge, W, H) : ltrb(0, 0, W, edge));
        const QRect copied = bar.intersected(FBar.rect());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(copied.topLeft(), without_alpha(FBar), copied);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

        if (!FPeak.isNull() && FPosition < FMax) {
            const int pw = FPeak.width(), ph = FPeak.height();
            const int ox = FPeakOffsetX, oy = FPeakOffsetY;
            // Each half truncates on its own, so the rectangle can be a pixel
            // smaller than the image; the image is then drawn scaled into it.
            const QRect peak =
                horizontal ? ltrb(edge - half(pw) + ox, half(H - ph) + oy, edge + half(pw) + ox, half(ph + H) + oy)
                           : ltrb(half(W - pw) + ox, edge - half(ph) + oy, half(pw + W) + ox, edge + half(ph) + oy);
            painter.drawImage(peak, FPeak);
        }
    }

    if (!FDecoration.isNull()) painter.drawImage(FDecorationOffsetX, FDecorationOffsetY, FDecoration);
}
