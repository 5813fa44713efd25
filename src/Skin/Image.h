#pragma once
// A control that shows a picture at its top-left corner, clipped to its own
// size, and optionally takes the picture's size.
#include "Picture.h"

#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    TPicture &Picture() { return FPicture; }
    const TPicture &Picture() const { return FPicture; }

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PictureChanged();

    TPicture FPicture;
    bool FAutoSize = false;
};
