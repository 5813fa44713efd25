#include "Image.h"

#include <QPainter>

TImage::TImage(QWidget *parent) : QWidget(parent) {
    FPicture.OnChange = [this](TPicture *) { PictureChanged(); };
}

void TImage::SetAutoSize(bool value) {
    FAutoSize = value;
    PictureChanged();
}

void TImage::PictureChanged() {
    // An empty picture keeps the last size, so a control never collapses to nothing.
    if (FAutoSize && !FPicture.Empty()) resize(FPicture.Width(), FPicture.Height());
    update();
}

void TImage::paintEvent(QPaintEvent *) {
    if (FPicture.Empty()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture.Graphic());
}
