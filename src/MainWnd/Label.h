#pragma once
// A text line of the window: transparent, drawn in the label font; the status
// line keeps the number of its message in its Tag.
#include <QLabel>

class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);

    void SetCaption(const std::u16string &text);
    std::u16string Caption() const;
    void SetVisible(bool visible);
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

private:
    int FTag = 0;
};
