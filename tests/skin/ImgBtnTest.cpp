/*
 * Checks how TImgBtn picks the picture it shows for each state (up, down, over, disabled), how
 * OnTimer steps through a frame strip, when OnClick fires, and when a size mismatch brings up a
 * message box. The fixture makes a W×H button that holds three pictures and records the sender of
 * every OnClick. Its helpers send synthetic mouse, enter and leave events straight to the button.
 * RecordingMessageBoxes collects every box shown, so a test can assert that none appeared or count
 * them.
 */
#include "SkinImages.h"

#include "Skin/ImgBtn.h"

#include "Platform/MessageBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A strip of three frames is W × 3H, so each frame is one band of H rows.
constexpr int W = 4, H = 3;

// Each state has its own solid colour, so no two states' pictures compare equal.
const QImage up = filled_image(W, H, 0xFF102030), down = filled_image(W, H, 0xFF405060),
             over = filled_image(W, H, 0xFF708090), disabled = filled_image(W, H, 0x80A0B0C0);

class ImgBtnTest : public ::testing::Test {
protected:
    ImgBtnTest() {
        button.resize(W, H);
        button.SetUpPict(TPicture(up));
        button.SetDownPict(TPicture(down));
        button.SetOverPict(TPicture(over));
        // The sender is stored, not just counted, so a test can also check who clicked.
        QObject::connect(&button, &TImgBtn::OnClick, [this](TImgBtn *sender) { clicks.push_back(sender); });
    }

    // The image the button currently shows, whatever state or frame that is.
    const QImage &shown() const { return button.Picture().Graphic(); }

    void send_mouse(QEvent::Type type, QPoint at) {
        // A press reports LeftButton as held. A release reports no held buttons, because the
        // button has just gone up.
        QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }
    void send_enter() {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), button.mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(&button, &event);
    }
    void send_leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&button, &event);
    }

    // Declared before button, so it is built first and destroyed last, and covers the button's
    // whole life.
    platform::RecordingMessageBoxes boxes;
    TImgBtn button;
    std::vector<TImgBtn *> clicks;
};

// The first tick replaces any picture the button holds with the up picture.
TEST_F(ImgBtnTest, FirstTickShowsUpPictWhateverPictureHeld) {
    button.Picture().Assign(over);
    button.OnTimer();
    EXPECT_EQ(shown(), up);
    EXPECT_EQ(button.State(), ibsUp);
    EXPECT_TRUE(boxes.boxes().empty());
}

// With no DisPict set, disabling leaves the picture empty. Both the button's own Enabled() and
// QWidget::isEnabled() report false. Once a DisPict is set, a second SetEnabled(false) shows it.
TEST_F(ImgBtnTest, DisablingWithoutDisPictEmptiesPicture) {
    button.OnTimer();
    button.SetEnabled(false);
    EXPECT_TRUE(button.Picture().Empty());
    EXPECT_EQ(button.State(), ibsDisabled);
    EXPECT_FALSE(button.Enabled());
    EXPECT_FALSE(button.isEnabled());

    button.SetDisPict(TPicture(disabled));
    button.SetEnabled(false);
    EXPECT_EQ(shown(), disabled);
}

// The strip holds three bands stacked vertically. The first tick shows band 0. Each later frame
// XORs the red, green and blue of the previous frame with the next band and keeps the previous
// frame's alpha. So frame1 = band0 ^ band1, frame2 = frame1 ^ band2, and the fourth tick wraps
// back to frame0.
TEST_F(ImgBtnTest, StripCyclesItsFramesOnePerTick) {
    const QImage strip = noise_image(W, 3 * H, 42);
    auto band = [&](int k) { return strip.copy(0, k * H, W, H); };
    auto xor_colours = [](const QImage &frame, const QImage &band) {
        QImage next = frame;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const QRgb a = frame.pixel(x, y), b = band.pixel(x, y);
                next.setPixel(x, y, qRgba(qRed(a) ^ qRed(b), qGreen(a) ^ qGreen(b), qBlue(a) ^ qBlue(b), qAlpha(a)));
            }
        return next;
    };
    const QImage frame0 = band(0), frame1 = xor_colours(frame0, band(1)), frame2 = xor_colours(frame1, band(2));

    button.SetFramesCount(3);
    button.SetInterval(40);
    button.SetUpPict(TPicture(strip));
    // The animation timer is a child QTimer of the button, and SetInterval sets its interval.
    const QTimer *timer = button.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 40);
    EXPECT_TRUE(timer->isActive());

    for (const QImage &expected : {frame0, frame1, frame2, frame0}) {
        button.OnTimer();
        EXPECT_EQ(shown(), expected);
    }
    // The button keeps its one-frame size even though the strip is three frames tall.
    EXPECT_EQ(button.size(), QSize(W, H));
    EXPECT_TRUE(boxes.boxes().empty());

    button.SetEnabled(true);  // the own picture, not a frame, until the next tick
    EXPECT_EQ(shown(), strip);

    // A frame count of 0 is raised to 1, so every tick then shows only the first band.
    button.SetFramesCount(0);
    EXPECT_EQ(button.FramesCount(), 1u);
    for (int tick = 0; tick < 3; ++tick) {
        button.OnTimer();
        EXPECT_EQ(shown(), frame0);
    }
}

// A press shows the down picture, and leaving while pressed keeps it. A release anywhere returns
// to up, but OnClick fires only when the release point lies inside the W×H rectangle; (W+5, -5)
// lies outside.
TEST_F(ImgBtnTest, ClickOnlyWhenReleasedOverTheButton) {
    struct Case {
        const char *name;
        QPoint release_at;
        std::size_t clicks;
    };
    for (const Case &c : {Case{"released over it", QPoint(2, 1), 1}, Case{"released outside", QPoint(W + 5, -5), 0}}) {
        clicks.clear();
        send_mouse(QEvent::MouseButtonPress, QPoint(1, 1));
        EXPECT_EQ(shown(), down) << c.name;
        EXPECT_EQ(button.State(), ibsDown) << c.name;

        send_leave();
        EXPECT_EQ(shown(), down) << c.name;

        send_mouse(QEvent::MouseButtonRelease, c.release_at);
        EXPECT_EQ(shown(), up) << c.name;
        EXPECT_EQ(button.State(), ibsUp) << c.name;
        EXPECT_EQ(clicks.size(), c.clicks) << c.name;
    }
    EXPECT_EQ(clicks.front(), &button);
}

// Entering shows the over picture, but entering while disabled leaves the state at ibsDisabled.
// Re-enabling then shows the up picture, not the over one.
TEST_F(ImgBtnTest, EnablingUnderThePointerShowsTheUpLook) {
    send_enter();
    EXPECT_EQ(shown(), over);
    button.SetEnabled(false);
    send_enter();
    EXPECT_EQ(button.State(), ibsDisabled);

    button.SetEnabled(true);
    EXPECT_EQ(shown(), up);
    EXPECT_EQ(button.State(), ibsUp);
}

// A 198×40 button with 2 frames expects either 198×40 or a 198×80 strip. A 10×7 picture matches
// neither, so the box is shown with the caption "10x7; 198x80" (picture size; width × height ×
// frames). Another tick shows the box again, and the picture keeps its 10×7 size.
TEST_F(ImgBtnTest, PictureOfNeitherSizeBringsUpTheMismatchBox) {
    TImgBtn start;
    start.setObjectName("StartBtn");
    start.resize(198, 40);
    start.SetFramesCount(2);
    start.SetUpPict(TPicture(filled_image(10, 7, 0xFF000000)));

    const std::vector<platform::RecordedBox> recorded = boxes.boxes();
    ASSERT_EQ(recorded.size(), 2u);  // once for the change, once more from the setter
    for (const auto &box : recorded) {
        EXPECT_EQ(box.text, u"Wymiarowości się nie zgadzają w \"StartBtn\".");
        EXPECT_EQ(box.caption, u"10x7; 198x80");
        EXPECT_EQ(box.icon, platform::MsgIcon::None);
    }
    start.OnTimer();
    EXPECT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(start.Picture().Graphic().size(), QSize(10, 7));
}

// OnChange throws when given a TPicture that is none of the button's own.
TEST_F(ImgBtnTest, ForeignPictureIsRejected) {
    TPicture foreign;
    try {
        button.OnChange(&foreign);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Invalid picture!");
    }
}

}  // namespace
