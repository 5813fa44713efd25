// The background window on a real X server: with a compositing manager it is
// drawn with per-pixel alpha; without one it falls back to a hard-edged shape
// that shows the desktop, not a dark halo, around the outline.
#include "Desktop.h"

#include "MainWnd/Layout.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

constexpr QRgb desktop_colour = qRgb(90, 140, 190);

struct ShapeCase {
    const char *name;
    bool window_manager, compositor;
    int depth;  // 32: an ARGB visual, blended by the compositor; 24: opaque
};

void PrintTo(const ShapeCase &c, std::ostream *out) { *out << c.name; }

class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, TranslucentOnlyWhereACompositorRuns) {
    const ShapeCase &c = GetParam();
    Desktop desktop({.window_manager = c.window_manager, .compositor = c.compositor});
    REQUIRE_DESKTOP(desktop);
    desktop.set_root_colour(desktop_colour);
    LauncherOnDesktop launcher(desktop);
    ASSERT_TRUE(launcher.wait_for_windows());
    EXPECT_EQ(launcher.depth(launcher.windows().background), c.depth);
    if (c.compositor) return;

    // Without a compositor the X server's own pixels are what the player sees.
    const QImage backdrop = launcher.backdrop();
    ASSERT_EQ(backdrop.size(), layout::qrect(layout::window).size());
    const QPoint origin = launcher.position(launcher.windows().background);
    QImage seen;
    // The window draws itself shortly after it is mapped.
    ASSERT_TRUE(eventually([&] {
        seen = desktop.screen(QRect(origin, backdrop.size()));
        return seen.pixel(400, 90) != (desktop_colour | 0xFF000000u);
    }));

    int halo = 0, wrong_inside = 0, inside = 0, outside = 0;
    for (int y = 0; y < backdrop.height(); ++y)
        for (int x = 0; x < backdrop.width(); ++x) {
            const QRgb painted = backdrop.pixel(x, y), shown = seen.pixel(x, y) | 0xFF000000u;
            const int alpha = qAlpha(painted);
            if (alpha == 0 || (alpha < 128 && qGray(painted) == 0)) {
                // Nothing or only shadow was painted here: the desktop shows.
                ++outside;
                halo += shown != (desktop_colour | 0xFF000000u);
            } else if (alpha == 255 && y < 280) {
                // The emblem above the console, where no control lies: the
                // picture itself, opaque.
                ++inside;
                wrong_inside += shown != (painted | 0xFF000000u);
            }
        }
    EXPECT_GT(outside, 100000);
    EXPECT_GT(inside, 50000);
    EXPECT_EQ(halo, 0) << "pixels around the outline that do not show the desktop";
    EXPECT_EQ(wrong_inside, 0) << "opaque pixels of the emblem drawn otherwise";
}

INSTANTIATE_TEST_SUITE_P(Desktop, Shape,
                         ::testing::Values(ShapeCase{"no_compositor", false, false, 24},
                                           ShapeCase{"openbox_without_compositor", true, false, 24},
                                           ShapeCase{"compositor", false, true, 32}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
