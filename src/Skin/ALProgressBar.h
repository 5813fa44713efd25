#pragma once
// A progress bar drawn entirely from images: a background, a bar image of which
// a share is revealed in one of four directions, a peak image centred on the
// moving edge, and a decoration laid over everything.
#include <QImage>
#include <QWidget>

#include <cstdint>

enum TProgressDirection { pdLeftToRight = 0, pdRightToLeft = 1, pdBottomToTop = 2, pdTopToBottom = 3 };

class TALProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TALProgressBar(QWidget *parent = nullptr);

    // Every setter stores its value as given (nothing is clamped) and has the
    // new state on screen before it returns.
    TProgressDirection Direction() const { return FDirection; }
    void SetProgressDirection(TProgressDirection value);

    // The image properties give the control's own image objects. Loading into
    // them directly bypasses the setters: the alpha channel stays and the
    // control keeps its size.
    QImage &Background() { return Mutable(FBackground); }
    QImage &Bar() { return Mutable(FBar); }
    QImage &Decoration() { return Mutable(FDecoration); }
    QImage &Peak() { return Mutable(FPeak); }
    void SetBackground(const QImage &value);  // alpha removed; the control takes its size
    void SetBar(const QImage &value);         // alpha removed
    void SetDecoration(const QImage &value);
    void SetPeak(const QImage &value);

    int DecorationOffsetX() const { return FDecorationOffsetX; }
    int DecorationOffsetY() const { return FDecorationOffsetY; }
    void SetDecorX(int value);
    void SetDecorY(int value);
    int PeakOffsetX() const { return FPeakOffsetX; }
    int PeakOffsetY() const { return FPeakOffsetY; }
    void SetPeakX(int value);
    void SetPeakY(int value);

    std::int64_t Min() const { return FMin; }
    std::int64_t Max() const { return FMax; }
    std::int64_t Position() const { return FPosition; }
    void SetMin(std::int64_t value);
    void SetMax(std::int64_t value);
    void SetPosition(std::int64_t value);

    // Composes the whole picture in the buffer, then copies it to the screen.
    void Paint();
    // The last composed picture, exactly as it went to the screen.
    const QImage &Buffer() const { return FBuffer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    template <typename T> void Store(T &member, const T &value) {
        member = value;
        Paint();
    }
    QImage &Mutable(QImage &image) {
        FBufferCurrent = false;
        return image;
    }
    void ComposeBuffer();

    TProgressDirection FDirection = pdLeftToRight;
    QImage FBackground, FBar, FDecoration, FPeak;
    int FDecorationOffsetX = 0, FDecorationOffsetY = 0;
    std::int64_t FMin = 0, FMax = 100;
    int FPeakOffsetX = 0, FPeakOffsetY = 0;
    std::int64_t FPosition = 0;

    QImage FBuffer;  // opaque
    bool FBufferCurrent = false;
};
