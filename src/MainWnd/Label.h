#pragma once
// A text line of the window: transparent, drawn in the label font; the status
// line keeps the number of its message in its Tag. A text wider than the label
// is drawn shortened in the middle, so that a path keeps its file name.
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int FTag = 0;
};
