// The foreground window's shape and the dragging of both windows.
#include "MainWnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// Pixels of `image` that `wanted` picks, as a region offset by `origin`.
template <typename Wanted> QRegion pixels_where(const QImage &image, QPoint origin, Wanted wanted) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width();) {
            if (!wanted(row[x])) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < argb.width() && wanted(row[x])) ++x;
            region += QRect(origin.x() + start, origin.y() + y, x - start, 1);
        }
    }
    return region;
}

}  // namespace

void TMainForm::BuildRegion() {
    region = QRegion(Panel1->geometry());

    pack.Load(1);
    QImage image;
    pack.GetImage(-1, image);
    background->Picture().Assign(image);

    for (QWidget *control : Controls) {
        if (control->isHidden() || control == background) continue;
        region += control->geometry();
        auto *button = qobject_cast<TImgBtn *>(control);
        if (!button || !button->Picture().Graphic().hasAlphaChannel()) continue;
        // Each fully transparent pixel is taken out by exclusive or, one pixel
        // at a time; the pixels are distinct, so their union does the same.
        region ^= pixels_where(button->Picture().Graphic(), control->pos(), [](QRgb p) { return qAlpha(p) == 0; });
    }
    setMask(region);
}

void TMainForm::FoldWhiteIntoMask() {
    // White is the window's transparent colour: wherever the composed window
    // is pure white, the background window shows and takes the pointer.
    // Rendering keeps to the mask and places its bounding box at the origin,
    // so the whole window is composed without it.
    clearMask();
    QImage composed(size(), QImage::Format_ARGB32);
    composed.fill(Qt::white);
    render(&composed);
    const QRegion white = pixels_where(composed, QPoint(0, 0), [](QRgb p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; });
    setMask(region - white);
}

void TMainForm::BuildHitMask() {
    hit_mask = QImage(width(), height(), QImage::Format_Grayscale8);
    hit_mask.fill(Qt::black);
    QPainter painter(&hit_mask);
    for (QWidget *control : Controls)
        if (!control->isHidden() && Tag(control) != 0 && !qobject_cast<TImgBtn *>(control))
            painter.fillRect(control->geometry(), Qt::white);
}

THitTest TMainForm::WMNCHitTest(QPoint global_position) {
    if (!isEnabled()) return HTNOWHERE;
    bool drag = false;
    if (this != MainForm) {
        const QPoint at = global_position - pos();
        drag = hit_mask.valid(at) && qGray(hit_mask.pixel(at)) != 0;
    }
    foreground_drag = drag;
    return this == MainForm || drag ? HTCAPTION : HTCLIENT;
}

void TMainForm::WMMove() {
    if (!isEnabled()) return;
    // A move of the foreground window that the background window caused is
    // not passed back.
    if (this == MainFormFG && !foreground_drag) return;
    TMainForm *target = this == MainForm && MainFormFG ? MainFormFG : MainForm;
    if (!target || target == this) return;
    target->move(pos());
    target->raise();
    if (target == MainForm && MainFormFG) MainFormFG->raise();
}

void TMainForm::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    WMMove();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched != windowHandle()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const THitTest hit = WMNCHitTest(mouse->globalPosition().toPoint());
        if (hit == HTNOWHERE) return true;
        if (hit != HTCAPTION || mouse->button() != Qt::LeftButton) return false;
        // The windows follow the pointer themselves. A window manager's own
        // move takes this window alone, and some (openbox) tell the other
        // window only once the button is released.
        dragging = true;
        drag_offset = mouse->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove:
        if (!dragging) return false;
        move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - drag_offset);
        // The other window follows in the same step, not whenever the window
        // system gets round to reporting the move.
        WMMove();
        return true;
    case QEvent::MouseButtonRelease:
        if (!dragging) return false;
        dragging = false;
        return true;
    default:
        return false;
    }
}
