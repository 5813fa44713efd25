#include "ImgBtn.h"

#include "Platform/MessageBox.h"

#include <QMouseEvent>

#include <stdexcept>

TImgBtn::TImgBtn(QWidget *parent) : TImage(parent), FTimer(this) {
    for (TPicture *picture : {&FOverPict, &FDownPict, &FUpPict, &FDisPict})
        picture->OnChange = [this](TPicture *sender) { OnChange(sender); };
    connect(&FTimer, &QTimer::timeout, this, &TImgBtn::OnTimer);
    // The first tick also cuts the strips: by then the owner has set the size
    // and the frame count, whatever order it assigned things in.
    FTimer.start(static_cast<int>(FInterval));
}

TImgBtn::Look TImgBtn::LookOf(TImgBtnState state) {
    switch (state) {
    case ibsDisabled: return {FDisPict, FDisFrames};
    case ibsDown: return {FDownPict, FDownFrames};
    case ibsOver: return {FOverPict, FOverFrames};
    case ibsUp: break;
    }
    return {FUpPict, FUpFrames};
}

const QImage &TImgBtn::CurrentPicture(TImgBtnState state) {
    Look look = LookOf(state);
    if (FFrame < look.Frames.size()) return look.Frames[FFrame];
    return look.Pict.Graphic();
}

void TImgBtn::ShowState(TImgBtnState state) {
    Picture().Assign(CurrentPicture(state));
    FState = state;
}

void TImgBtn::SetEnabled(bool value) {
    TImgBtnState state = value ? ibsUp : ibsDisabled;
    Picture().Assign(LookOf(state).Pict);
    FState = state;
    update();
    setEnabled(value);
    FBtnEnabled = value;
}

void TImgBtn::SetFramesCount(std::uint32_t value) {
    FFrame = 0;
    if (value == 0) {
        FFramesCount = 1;
        return;
    }
    FFramesCount = value;
    FFramesReady = false;
}

void TImgBtn::SetInterval(std::uint32_t value) {
    FInterval = value;
    // A zero interval would make QTimer fire whenever the loop is idle.
    if (value == 0)
        FTimer.stop();
    else
        FTimer.start(static_cast<int>(value));
}

void TImgBtn::SetStatePict(TImgBtnState state, const TPicture &value) {
    Look look = LookOf(state);
    look.Pict.Assign(value);
    preprocess(&value, look.Frames);
}

void TImgBtn::SetOverPict(const TPicture &value) { SetStatePict(ibsOver, value); }
void TImgBtn::SetDownPict(const TPicture &value) { SetStatePict(ibsDown, value); }
void TImgBtn::SetUpPict(const TPicture &value) { SetStatePict(ibsUp, value); }
void TImgBtn::SetDisPict(const TPicture &value) { SetStatePict(ibsDisabled, value); }

void TImgBtn::OnChange(TPicture *Sender) {
    for (TImgBtnState state : {ibsDisabled, ibsDown, ibsOver, ibsUp}) {
        Look look = LookOf(state);
        if (&look.Pict == Sender) {
            preprocess(Sender, look.Frames);
            return;
        }
    }
    throw std::runtime_error("Invalid picture!");
}

void TImgBtn::preprocess(const TPicture *picture, std::vector<QImage> &frames) {
    frames.clear();
    if (!picture) return;
    if (picture->Width() == width() && picture->Height() == height()) return;
    if (picture->Empty()) return;

    const QImage &png = picture->Graphic();
    const std::uint64_t strip_height = static_cast<std::uint64_t>(height()) * FFramesCount;
    if (png.width() == width() && static_cast<std::uint64_t>(png.height()) == strip_height) {
        CutStrip(png, frames);
        return;
    }
    platform::message_box(
        u"Wymiarowości się nie zgadzają w \"" + objectName().toStdU16String() + u"\".",
        QStringLiteral("%1x%2; %3x%4").arg(png.width()).arg(png.height()).arg(width()).arg(strip_height).toStdU16String(),
        platform::MsgIcon::None);
}

void TImgBtn::CutStrip(const QImage &png, std::vector<QImage> &frames) const {
    // Band k holds frame k XOR frame k-1 in its colour bytes; its alpha is
    // unused, so every frame keeps the alpha of band 0. Working on 32-bit pixels
    // makes any decoded pixel format a plain 0xAARRGGBB word.
    const QImage strip = png.convertToFormat(png.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = width(), h = height();
    frames.push_back(strip.copy(0, 0, w, h));
    for (std::uint32_t k = 1; k < FFramesCount; ++k) {
        QImage frame = frames.back().copy();
        for (int r = 0; r < h; ++r) {
            auto *pixels = reinterpret_cast<QRgb *>(frame.scanLine(r));
            const auto *band = reinterpret_cast<const QRgb *>(strip.constScanLine(static_cast<int>(k) * h + r));
            for (int x = 0; x < w; ++x) pixels[x] ^= band[x] & 0x00FFFFFFu;
        }
        frames.push_back(std::move(frame));
    }
}

void TImgBtn::OnTimer() {
    if (!FFramesReady) {
        FFramesReady = true;
        preprocess(&FOverPict, FOverFrames);
        preprocess(&FDownPict, FDownFrames);
        preprocess(&FUpPict, FUpFrames);
        preprocess(&FDisPict, FDisFrames);
    }
    Picture().Assign(CurrentPicture(FState));
    FFrame = (FFrame + 1) % FFramesCount;
}

void TImgBtn::MouseDown(Qt::MouseButton Button) {
    if (Button != Qt::LeftButton || !FBtnEnabled) return;
    ShowState(ibsDown);
    FPressed = true;
}

void TImgBtn::MouseUp(Qt::MouseButton Button) {
    // A click handler that disabled the button has already set the look.
    if (Button == Qt::LeftButton && isEnabled()) ShowState(ibsUp);
    FPressed = false;
}

void TImgBtn::OnMouseEnter() {
    if (FBtnEnabled && !FPressed) ShowState(ibsOver);
}

void TImgBtn::OnMouseLeave() {
    if (FBtnEnabled && !FPressed) ShowState(ibsUp);
}

void TImgBtn::mousePressEvent(QMouseEvent *event) {
    MouseDown(event->button());
    event->accept();
}

void TImgBtn::mouseReleaseEvent(QMouseEvent *event) {
    // Qt keeps sending to the pressed widget after the pointer left it, so the
    // click rule (released over the control) is checked here.
    if (event->button() == Qt::LeftButton && FPressed && rect().contains(event->position().toPoint()))
        emit OnClick(this);
    MouseUp(event->button());
    event->accept();
}

void TImgBtn::enterEvent(QEnterEvent *) { OnMouseEnter(); }
void TImgBtn::leaveEvent(QEvent *) { OnMouseLeave(); }
