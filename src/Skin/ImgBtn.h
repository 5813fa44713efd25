#pragma once
// The skinned push button: shows one of four pictures by state (up, hover,
// pressed, disabled). Each picture is a single image or a vertical strip of
// animation frames, stepped by the button's own timer.
#include "Image.h"

#include <QTimer>

#include <cstdint>
#include <vector>

enum TImgBtnState { ibsDisabled = 0, ibsDown = 1, ibsOver = 2, ibsUp = 3 };

class TImgBtn : public TImage {
    Q_OBJECT
public:
    explicit TImgBtn(QWidget *parent = nullptr);

    bool Enabled() const { return FBtnEnabled; }
    // Shows the up or disabled picture at once (never a frame of it).
    virtual void SetEnabled(bool value);

    std::uint32_t FramesCount() const { return FFramesCount; }
    void SetFramesCount(std::uint32_t value);  // 0 counts as 1
    std::uint32_t Interval() const { return FInterval; }
    void SetInterval(std::uint32_t value);  // milliseconds; 0 stops the ticks

    // The state pictures. Assigning one directly (Assign) rebuilds its frames
    // through the change notification, just as the setters do.
    TPicture &OverPict() { return FOverPict; }
    TPicture &DownPict() { return FDownPict; }
    TPicture &UpPict() { return FUpPict; }
    TPicture &DisPict() { return FDisPict; }
    void SetOverPict(const TPicture &value);
    void SetDownPict(const TPicture &value);
    void SetUpPict(const TPicture &value);
    void SetDisPict(const TPicture &value);

    TImgBtnState State() const { return FState; }

    // Change notification of the four state pictures; throws
    // std::runtime_error("Invalid picture!") for any other sender.
    void OnChange(TPicture *Sender);
    // One tick of the timer: shows the state's current picture, then steps the frame.
    void OnTimer();
    void OnMouseEnter();
    void OnMouseLeave();

signals:
    // A left press and release over the enabled button.
    void OnClick(TImgBtn *Sender);

protected:
    virtual void MouseDown(Qt::MouseButton Button);
    virtual void MouseUp(Qt::MouseButton Button);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Look {
        TPicture &Pict;
        std::vector<QImage> &Frames;
    };
    Look LookOf(TImgBtnState state);
    const QImage &CurrentPicture(TImgBtnState state);
    void ShowState(TImgBtnState state);
    void SetStatePict(TImgBtnState state, const TPicture &value);
    void preprocess(const TPicture *picture, std::vector<QImage> &frames);
    void CutStrip(const QImage &strip, std::vector<QImage> &frames) const;

    bool FBtnEnabled = true;
    std::uint32_t FFramesCount = 1;
    std::uint32_t FInterval = 1000;
    TPicture FOverPict, FDownPict, FUpPict, FDisPict;
    bool FPressed = false;
    bool FFramesReady = false;
    QTimer FTimer;
    std::uint32_t FFrame = 0;
    std::vector<QImage> FOverFrames, FDownFrames, FUpFrames, FDisFrames;
    TImgBtnState FState = ibsUp;
};
