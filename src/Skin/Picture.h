#pragma once
// A picture container in the style of the component library the skin was drawn
// for: it owns one image and tells its owner about every change, including an
// assignment of an equal image.
#include <QImage>

#include <functional>

class TPicture {
public:
    TPicture() = default;
    explicit TPicture(QImage graphic) : FGraphic(std::move(graphic)) {}
    // Owners hand their pictures out by reference; a copy would silently lose
    // the change notification, so there is none.
    TPicture(const TPicture &) = delete;
    TPicture &operator=(const TPicture &) = delete;

    void Assign(const TPicture &source) { Assign(source.FGraphic); }
    void Assign(const QImage &graphic);

    // A null image means an empty picture.
    const QImage &Graphic() const { return FGraphic; }
    bool Empty() const { return FGraphic.isNull(); }
    int Width() const { return FGraphic.width(); }
    int Height() const { return FGraphic.height(); }

    std::function<void(TPicture *Sender)> OnChange;

private:
    QImage FGraphic;
};
