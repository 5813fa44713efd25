/*
 * Tests TALProgressBar by giving it solid-colour background and bar images and a peak whose pixels
 * encode their own position, then finding each part in Buffer() by colour. The fixture's arrange
 * sets images, direction, min, max and position on one control, and expect_bar checks that bar
 * colour fills exactly the expected rectangle. The case tables reuse that one control, rearranging
 * it for each case.
 */
#include "SkinImages.h"

#include "Skin/ALProgressBar.h"

#include <gtest/gtest.h>

namespace {

// The red channels 0x10, 0x40 and 0xE0 all differ from peak_red, so is_peak never matches
// background, bar or decoration.
constexpr QRgb background_colour = 0xFF102030, bar_colour = 0xFF40C060, decoration_colour = 0xFFE0E0E0;
constexpr int peak_red = 200;

// Each peak pixel tells where in the peak it lies: green = column, blue = row.
QImage position_coded_peak(int width, int height) {
    // Green and blue take x and y directly, so the coding holds only for peaks up to 256 pixels on
    // a side.
    QImage peak(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) peak.setPixel(x, y, qRgb(peak_red, x, y));
    return peak;
}

bool is_bar(QRgb pixel) { return pixel == bar_colour; }
bool is_peak(QRgb pixel) { return qRed(pixel) == peak_red; }

struct Layout {
    TProgressDirection direction;
    int width, height;
    std::int64_t min, max, position;
};

class ALProgressBarTest : public ::testing::Test {
protected:
    void arrange(const Layout &layout) {
        bar.SetBackground(filled_image(layout.width, layout.height, background_colour, QImage::Format_RGB32));
        bar.SetBar(filled_image(layout.width, layout.height, bar_colour, QImage::Format_RGB32));
        bar.SetProgressDirection(layout.direction);
        bar.SetMin(layout.min);
        bar.SetMax(layout.max);
        bar.SetPosition(layout.position);
    }

    // Every bar pixel lies in `expected`, and all of it is bar.
    void expect_bar(const QRect &expected) {
        const QRect box = bounding_box(bar.Buffer(), is_bar);
        EXPECT_EQ(box, expected);
        // An empty box means no bar pixel at all, so the solid-fill comparison is skipped then.
        if (!box.isEmpty()) {
            EXPECT_EQ(bar.Buffer().copy(box), filled_image(box.width(), box.height(), bar_colour, QImage::Format_RGB32));
        }
    }

    TALProgressBar bar;
};

TEST_F(ALProgressBarTest, BarRevealsItsShareInEachDirection) {
    struct Case {
        const char *name;
        Layout layout;
        QRect expected;
    };
    // Worked numbers: 427 * 50 / 100 = 213.5 fills 213 columns, from the left edge or from column
    // 214 on the right; 30 rows at 1 of 3 gives 10 rows. The 40-billion case has the same half
    // share, with values past 32 bits.
    const Case cases[] = {
        {"position = min", {pdLeftToRight, 427, 23, 0, 100, 0}, QRect()},
        {"position = max", {pdLeftToRight, 427, 23, 0, 100, 100}, ltrb(0, 0, 427, 23)},
        {"position > max", {pdLeftToRight, 427, 23, 0, 100, 250}, ltrb(0, 0, 427, 23)},
        {"max = min", {pdLeftToRight, 427, 23, 5, 5, 50}, QRect()},
        {"left to right", {pdLeftToRight, 427, 23, 0, 100, 50}, ltrb(0, 0, 213, 23)},
        {"right to left", {pdRightToLeft, 427, 23, 0, 100, 50}, ltrb(214, 0, 427, 23)},
        {"bottom to top", {pdBottomToTop, 40, 30, 0, 3, 1}, ltrb(0, 20, 40, 30)},
        {"top to bottom", {pdTopToBottom, 40, 30, 0, 3, 1}, ltrb(0, 0, 40, 10)},
        {"beyond 32 bits", {pdLeftToRight, 427, 23, 0, 40'000'000'000, 20'000'000'000}, ltrb(0, 0, 213, 23)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        arrange(c.layout);
        expect_bar(c.expected);
        // No peak is set in this test, so any colour other than bar or background is wrong.
        EXPECT_EQ(bounding_box(bar.Buffer(), [](QRgb p) { return p != bar_colour && p != background_colour; }), QRect());
    }
}

TEST_F(ALProgressBarTest, PeakIsCentredOnTheMovingEdge) {
    struct Case {
        const char *name;
        Layout layout;
        QSize peak_size;
        QPoint offset;
        QRect peak;  // may reach outside the control
    };
    const QSize fitting(24, 37);
    // At 50% the left-to-right edge is column 213, so a 24-wide peak centred on it spans 201 to
    // 225, and (23 - 37) / 2 = -7 gives its top; right to left the edge is 214, giving 202.
    const Case cases[] = {
        {"left to right", {pdLeftToRight, 427, 23, 0, 100, 50}, fitting, {}, ltrb(201, -7, 225, 30)},
        {"right to left", {pdRightToLeft, 427, 23, 0, 100, 50}, fitting, {}, ltrb(202, -7, 226, 30)},
        {"position = min", {pdLeftToRight, 427, 23, 0, 100, 0}, fitting, {}, QRect()},
        {"position = max", {pdLeftToRight, 427, 23, 0, 100, 100}, fitting, {}, QRect()},
        {"position > max", {pdLeftToRight, 427, 23, 0, 100, 101}, fitting, {}, QRect()},
        // half(23 - 38) = -7, not -8: one row shorter than the image, which is scaled into it
        {"odd height difference", {pdLeftToRight, 427, 23, 0, 100, 50}, QSize(24, 38), QPoint(-3, 10), ltrb(198, 3, 222, 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bar.SetPeak(position_coded_peak(c.peak_size.width(), c.peak_size.height()));
        bar.SetPeakX(c.offset.x());
        bar.SetPeakY(c.offset.y());
        arrange(c.layout);
        // Only the part inside the control shows in Buffer(), so the expected box is clipped to
        // it.
        const QRect visible = c.peak.intersected(QRect(0, 0, c.layout.width, c.layout.height));
        ASSERT_EQ(bounding_box(bar.Buffer(), is_peak), visible);
        // The corner check reads offsets from the peak's own pixels, so it needs an unscaled peak;
        // the 38-high case lands 37 rows high and is skipped.
        if (visible.isEmpty() || c.peak.size() != c.peak_size) continue;
        const QRgb corner = bar.Buffer().pixel(visible.topLeft());
        EXPECT_EQ(qGreen(corner), visible.left() - c.peak.left());
        EXPECT_EQ(qBlue(corner), visible.top() - c.peak.top());
    }
}

TEST_F(ALProgressBarTest, NewBackgroundSizeResizesTheControl) {
    // Before any background is set the control is 200 by 20.
    EXPECT_EQ(bar.size(), QSize(200, 20));
    bar.SetBackground(filled_image(359, 30, background_colour));
    EXPECT_EQ(bar.size(), QSize(359, 30));
    EXPECT_EQ(bar.Buffer().size(), QSize(359, 30));
}

TEST_F(ALProgressBarTest, DecorationLiesOverPeakAndBar) {
    arrange({pdLeftToRight, 427, 23, 0, 100, 50});
    bar.SetPeak(position_coded_peak(24, 37));
    const QImage decoration = filled_image(30, 10, decoration_colour);
    bar.SetDecorX(195);
    bar.SetDecorY(5);
    bar.SetDecoration(decoration);

    const QRect covered(195, 5, 30, 10);
    EXPECT_EQ(bounding_box(bar.Buffer(), [](QRgb p) { return p == decoration_colour; }), covered);
    // (210, 2) is column 210 - 201 = 9 and row 2 + 7 = 9 of the peak, above the decoration, which
    // starts at row 5.
    EXPECT_EQ(bar.Buffer().pixel(210, 2), qRgb(peak_red, 9, 9));  // peak outside the decoration
    EXPECT_EQ(bar.Buffer().pixel(190, 2), bar_colour);

    // What reaches the screen is that buffer, unchanged.
    EXPECT_EQ(bar.grab().toImage().convertToFormat(QImage::Format_RGB32), bar.Buffer());
}

}  // namespace
