// The window's shape and how a press drags it.
#include "MainWnd.h"

#include "QtPlatform/Translucency.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <utility>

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

// The part of the controls' form a small button answers to.
QRect reach_of(const QWidget &button) {
    const QRect place = button.geometry();
    return layout::qrect(layout::reach_of({place.x(), place.y(), place.width(), place.height()}));
}

bool is_small(const QWidget &button) {
    const QRect place = button.geometry();
    return layout::is_small_button({place.x(), place.y(), place.width(), place.height()});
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
    // White is the controls' transparent colour: wherever they are composed
    // pure white, the body shows and takes the pointer.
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

void TMainForm::ShapeWindow() {
    // The controls are cut to their own mask; the window is what the body
    // paints and what the controls show on it, and a press anywhere else
    // reaches the desktop below.
    QRegion shape = outline;
    if (MainFormFG && MainFormFG->parentWidget() == this)
        shape += MainFormFG->mask().translated(MainFormFG->pos()) & rect();
    setMask(shape);
}

THitTest TMainForm::WMNCHitTest(QPoint global_position) {
    if (!window()->isEnabled()) return HTNOWHERE;
    const TMainForm *controls = MainFormFG ? MainFormFG : this;
    const QPoint at = controls->mapFromGlobal(global_position);
    const bool on_controls = controls != MainForm && controls->mask().contains(at);
    if (!on_controls) return HTCAPTION;
    return controls->hit_mask.valid(at) && qGray(controls->hit_mask.pixel(at)) != 0 ? HTCAPTION : HTCLIENT;
}

TImgBtn *TMainForm::SmallButtonAround(QPoint at) const {
    const TMainForm *controls = MainFormFG ? MainFormFG : this;
    if (controls == MainForm || controls->mask().contains(at)) return nullptr;
    for (QWidget *control : controls->Controls) {
        auto *button = qobject_cast<TImgBtn *>(control);
        if (!button || button->isHidden()) continue;
        if (is_small(*button) && reach_of(*button).contains(at)) return button;
    }
    return nullptr;
}

void TMainForm::SendToButton(TImgBtn &button, QEvent::Type type, bool inside) {
    const QPointF at = inside ? QPointF(button.rect().center()) : QPointF(-1, -1);
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent forwarded(type, at, button.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &forwarded);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched != windowHandle()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        const THitTest hit = WMNCHitTest(global);
        if (hit == HTNOWHERE) return true;
        if (hit != HTCAPTION || mouse->button() != Qt::LeftButton) return false;
        const TMainForm *controls = MainFormFG ? MainFormFG : this;
        if (TImgBtn *button = SmallButtonAround(controls->mapFromGlobal(global))) {
            reached_button = button;
            SendToButton(*button, QEvent::MouseButtonPress, true);
            return true;
        }
        // The window follows the pointer itself rather than asking the window
        // manager to move it: without one there is nobody to ask.
        dragging = true;
        drag_offset = mouse->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::Expose:
        // Once, when the window is first on the screen.
        if (!compositor_refreshed && windowHandle()->isExposed()) {
            compositor_refreshed = true;
            refresh_compositor_view(*this);
        }
        return false;
    case QEvent::MouseMove:
        if (!dragging) return false;
        move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - drag_offset);
        return true;
    case QEvent::MouseButtonRelease: {
        if (TImgBtn *button = std::exchange(reached_button, nullptr)) {
            // Released where it was pressed: a click, as on the picture itself.
            const TMainForm *controls = MainFormFG ? MainFormFG : this;
            const QPoint at = controls->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            SendToButton(*button, QEvent::MouseButtonRelease, reach_of(*button).contains(at));
            return true;
        }
        if (!dragging) return false;
        dragging = false;
        return true;
    }
    default:
        return false;
    }
}
