// The window's shape, and how a press on it drags it or works a control.
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <functional>

namespace {

using WindowShape = WindowTest;

bool covers(const QRegion &region, const QRect &rect) { return (QRegion(rect) - region).isEmpty(); }

TEST_F(WindowShape, ForegroundRegionHoldsTheControlsLessTransparentButtonPixels) {
    create_windows();
    ASSERT_NE(MainFormFG, nullptr);
    const TMainForm &fg = *MainFormFG;
    const QRegion &region = fg.region;

    struct Case {
        const char *what;
        QRect rect;
        bool inside;
    };
    const Case cases[] = {
        {"a control's rectangle", fg.total_progress->geometry(), true},
        {"a label's rectangle", fg.lblStatus->geometry(), true},
        {"Panel1's rectangle, although hidden", fg.Panel1->geometry(), true},
        {"a picture without alpha cuts nothing", fg.MinBtn->geometry(), true},
        {"a fully transparent button pixel", QRect(fg.CloseBtn->pos(), QSize(1, 1)), false},
        {"the last transparent corner of Start", QRect(fg.StartBtn->geometry().bottomRight(), QSize(1, 1)), false},
        {"the opaque pixel beside it", QRect(fg.CloseBtn->pos() + QPoint(1, 0), QSize(1, 1)), true},
        {"a hidden control", QRect(fg.ForumBtn->pos(), QSize(1, 1)), false},
        {"space between controls", QRect(100, 300, 1, 1), false},
    };
    for (const Case &c : cases) EXPECT_EQ(covers(region, c.rect), c.inside) << c.what;

    // White is the transparent colour: the white square under lblStatus is in
    // the region but not in the controls' mask, so the body shows there and
    // takes the pointer.
    EXPECT_TRUE(covers(region, white_square));
    EXPECT_FALSE(fg.mask().intersects(white_square));
    EXPECT_TRUE(covers(fg.mask(), fg.total_progress->geometry()));

    // One window: the controls are a child of the body, over all of it, and
    // the window's shape holds both the body's outline and what they show.
    EXPECT_TRUE(MainForm->isWindow());
    EXPECT_FALSE(fg.isWindow());
    EXPECT_EQ(fg.parentWidget(), MainForm);
    EXPECT_EQ(fg.geometry(), MainForm->rect());
    EXPECT_TRUE(MainForm->mask().xored(MainForm->outline + (fg.mask() & fg.rect())).isEmpty());
}

TEST_F(WindowShape, HitMaskMarksExactlyTheFourDragAreas) {
    create_windows();
    const TMainForm &fg = *MainFormFG;
    QImage expected(fg.size(), QImage::Format_Grayscale8);
    expected.fill(Qt::black);
    for (QWidget *area : std::initializer_list<QWidget *>{fg.total_progress, fg.downloadStatus, fg.lblStatus, fg.speedStatus})
        for (int y = area->y(); y <= area->geometry().bottom(); ++y)
            for (int x = area->x(); x <= area->geometry().right(); ++x) expected.setPixel(x, y, 0xFFFFFFFF);
    ASSERT_EQ(fg.hit_mask.size(), expected.size());
    EXPECT_TRUE(fg.hit_mask == expected);

    // Answers of the hit test for points in screen coordinates: the same from
    // either form, since both are one window.
    struct Case {
        const char *what;
        QPoint at;
        THitTest hit;
    };
    const Case cases[] = {
        {"the status line drags", fg.lblStatus->geometry().center(), HTCAPTION},
        {"the total bar drags", fg.total_progress->geometry().center(), HTCAPTION},
        {"a button works", fg.StartBtn->geometry().center(), HTCLIENT},
        {"a button's fully transparent corner is the body's", fg.CloseBtn->pos(), HTCAPTION},
        {"the body between controls drags", QPoint(400, 300), HTCAPTION},
        {"the white square shows the body, which drags", white_square.center(), HTCAPTION},
    };
    for (const Case &c : cases)
        for (TMainForm *form : {MainForm, MainFormFG})
            EXPECT_EQ(form->WMNCHitTest(fg.mapToGlobal(c.at)), c.hit) << c.what;

    MainForm->setEnabled(false);
    EXPECT_EQ(MainFormFG->WMNCHitTest(fg.mapToGlobal(fg.lblStatus->geometry().center())), HTNOWHERE);
    MainForm->setEnabled(true);
}

TEST_F(WindowShape, TheBodyShowsImageMinusOnePremultiplied) {
    create_windows();
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(MainForm->size(), QSize(800, 600));
    EXPECT_TRUE(MainForm->Controls.empty());
    const QImage source = background_image();
    for (QPoint at : {QPoint(0, 0), QPoint(20, 14), QPoint(16, 16), QPoint(400, 300), white_square.topLeft()}) {
        const QRgb in = source.pixel(at);
        const int a = qAlpha(in);
        auto round = [a](int c) { return static_cast<int>(std::lround(c * a / 255.0)); };
        EXPECT_EQ(MainForm->layered_image.pixel(at), qRgba(round(qRed(in)), round(qGreen(in)), round(qBlue(in)), a))
            << at.x() << "," << at.y();
    }
    // Fully transparent pixels let the pointer through.
    EXPECT_FALSE(MainForm->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(MainForm->mask().contains(QPoint(400, 300)));
}

// Pixels of `image` whose alpha `wanted` picks.
QRegion pixels_with_alpha(const QImage &image, const std::function<bool(int)> &wanted) {
    QRegion region;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (wanted(qAlpha(argb.pixel(x, y)))) region += QRect(x, y, 1, 1);
    return region;
}

QRegion white_pixels(const QImage &mask) {
    QRegion region;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (qGray(mask.pixel(x, y)) != 0) region += QRect(x, y, 1, 1);
    return region;
}

TEST_F(WindowShape, WithTheBuildsSkinEveryPartLiesOnThePaintedShape) {
    BundleOptions options;
    options.real_skin = true;
    create_windows(options);
    const TMainForm &bg = *MainForm, &fg = *MainFormFG;
    QImage backdrop;
    fg.pack.GetImage(-1, backdrop);
    const QRegion painted = pixels_with_alpha(backdrop, [](int a) { return a != 0; });
    const QRegion solid = pixels_with_alpha(backdrop, [](int a) { return a == 255; });

    // The window takes the pointer exactly where something is painted.
    EXPECT_TRUE(bg.mask().xored(painted).isEmpty());
    // The controls, their drag areas included, lie on solid ground
    // (its region holds the hidden news panel's rectangle, most of which is
    // off the window).
    const QRegion shown = fg.mask() & fg.rect();
    EXPECT_TRUE((shown - solid).isEmpty());
    EXPECT_TRUE((white_pixels(fg.hit_mask) - solid).isEmpty());
    // Nothing is painted for the hidden file bar: its place, apart from where
    // the emblem's ring reaches into it, is outside the window.
    const QRect file_bar_place = fg.file_progress->geometry().adjusted(-6, -6, 6, 6) & QRect(0, 0, 320, 600);
    EXPECT_FALSE(bg.mask().intersects(file_bar_place));
    EXPECT_FALSE(fg.mask().intersects(file_bar_place));
}

TEST_F(WindowShape, WithTheBuildsSkinEveryButtonLooksPressedWhenPressed) {
    BundleOptions options;
    options.real_skin = true;
    create_windows(options);
    ASSERT_TRUE(run_finished());
    TMainForm &fg = *MainFormFG;
    for (TImgBtn *button : {fg.StartBtn, fg.FullCheckBtn, fg.CloseBtn, fg.MinBtn, fg.WebsiteBtn, fg.DiscordBtn}) {
        const std::string name = button->objectName().toStdString();
        ASSERT_FALSE(button->DownPict().Empty()) << name;
        EXPECT_NE(button->DownPict().Graphic(), button->UpPict().Graphic()) << name;
        EXPECT_NE(button->DownPict().Graphic(), button->OverPict().Graphic()) << name;
    }
    // Held down, Start shows its pressed look (the release would start the game).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), fg.StartBtn->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fg.StartBtn, &press);
    EXPECT_EQ(fg.StartBtn->Picture().Graphic(), fg.StartBtn->DownPict().Graphic());
}

TEST_F(WindowShape, DraggingTheBodyOrADragAreaMovesTheWindow) {
    create_windows();
    ASSERT_TRUE(run_finished());
    TMainForm &bg = *MainForm, &fg = *MainFormFG;

    struct Case {
        const char *what;
        QPoint press;
        bool moves;
    };
    const Case cases[] = {
        {"a point of the body", QPoint(300, 200), true},
        {"the status line", fg.lblStatus->geometry().center(), true},
        {"the total bar", fg.total_progress->geometry().center(), true},
        {"the speed line", fg.speedStatus->geometry().center(), true},
        {"a button never drags", fg.WebsiteBtn->geometry().center(), false},
        {"nor does another", fg.DiscordBtn->geometry().center(), false},
    };
    for (const Case &c : cases) {
        const QPoint before = bg.pos();
        drag_window(fg, c.press, QPoint(37, 23));
        const QPoint expected = c.moves ? before + QPoint(37, 23) : before;
        EXPECT_EQ(bg.pos(), expected) << c.what;
        EXPECT_EQ(fg.mapToGlobal(QPoint(0, 0)), bg.mapToGlobal(QPoint(0, 0))) << c.what;
    }
}

// Close and minimize are 12×11 pixels: a press just beside the picture, on
// the body, works them too, and only a release within that reach clicks.
TEST_F(WindowShape, SmallButtonsTakePressesAroundTheirPicture) {
    create_windows();
    ASSERT_TRUE(run_finished());
    TMainForm &fg = *MainFormFG;
    const QRect minimize = fg.MinBtn->geometry();
    const QPoint beside = QPoint(minimize.left() - 4, minimize.center().y());
    ASSERT_FALSE(fg.mask().contains(beside)) << "the point beside the button is the body's";

    // Released far away: no click, and nothing dragged either.
    const QPoint before = MainForm->pos();
    drag_window(fg, beside, QPoint(60, 0));
    EXPECT_FALSE(MainForm->isMinimized());
    EXPECT_EQ(MainForm->pos(), before);

    drag_window(fg, beside, QPoint(0, 0));
    EXPECT_TRUE(MainForm->isMinimized());
    MainForm->showNormal();

    // Beyond the reach the body drags as everywhere else.
    drag_window(fg, QPoint(minimize.left() - 10, minimize.center().y()), QPoint(5, 5));
    EXPECT_EQ(MainForm->pos(), before + QPoint(5, 5));
    EXPECT_FALSE(MainForm->isMinimized());
}

}  // namespace
