#include "Label.h"

#include <QPainter>

TLabel::TLabel(QWidget *parent) : QLabel(parent) {
    // Paths and server texts are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Presses fall through to the window, where the label's area is a drag handle.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TLabel::SetCaption(const std::u16string &text) { setText(QString::fromStdU16String(text)); }

std::u16string TLabel::Caption() const { return text().toStdU16String(); }

void TLabel::SetVisible(bool visible) { setVisible(visible); }

void TLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect place = contentsRect();
    painter.drawText(place, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideMiddle, place.width()));
}
