#pragma once
// A text line of the window: transparent, drawn in the label font, and the
// engine's view of a status line.
#include "DownloaderThread/Controls.h"

#include <QLabel>

class TLabel : public QLabel, public ILabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);

    void SetCaption(const std::u16string &text) override;
    std::u16string Caption() const override;
    void SetVisible(bool visible) override;
    int Tag() const override { return FTag; }
    void SetTag(int tag) override { FTag = tag; }

private:
    int FTag = 0;
};
