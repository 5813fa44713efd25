// The window on a real X server: with a compositing manager it is drawn with
// per-pixel alpha; without one it falls back to a hard-edged shape that shows
// the desktop, not a dark halo, around the outline. A compositor that draws
// shadows under windows leaves the outline and its surroundings alone.
#include "Desktop.h"

#include "MainWnd/Layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <thread>

namespace {

constexpr QRgb desktop_colour = qRgb(90, 140, 190);

struct ShapeCase {
    const char *name;
    bool window_manager, compositor, shadows;
    int depth;  // 32: an ARGB visual, blended by the compositor; 24: opaque
};

void PrintTo(const ShapeCase &c, std::ostream *out) { *out << c.name; }

// The desktop's colour, darkened by at most the shadow of a compositor (three
// quarters at the most for xcompmgr): its hue kept, never black, never a grey
// box of some other window.
bool desktop_in_shade(QRgb shown) {
    const double kept = qBlue(shown) / double(qBlue(desktop_colour));
    auto near = [kept](int channel, int desktop) { return std::abs(channel - kept * desktop) <= 3; };
    return kept >= 0.2 && kept <= 1.0 && near(qRed(shown), qRed(desktop_colour)) &&
           near(qGreen(shown), qGreen(desktop_colour));
}

class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, TranslucentOnlyWhereACompositorRuns) {
    const ShapeCase &c = GetParam();
    Desktop desktop({.window_manager = c.window_manager, .compositor = c.compositor, .shadows = c.shadows});
    REQUIRE_DESKTOP(desktop);
    desktop.set_root_colour(desktop_colour);
    LauncherOnDesktop launcher(desktop);
    ASSERT_TRUE(launcher.wait_for_window());
    EXPECT_EQ(launcher.depth(launcher.window()), c.depth);

    // What the player sees: the X server's own pixels, or the compositor's
    // picture of the desktop, which it draws on the root window.
    const QImage backdrop = launcher.backdrop();
    ASSERT_EQ(backdrop.size(), layout::qrect(layout::window).size());
    const QPoint origin = launcher.position(launcher.window());
    QImage seen;
    // The window draws itself shortly after it is mapped; a window manager
    // and a compositor take their time to frame and cast shadows.
    ASSERT_TRUE(eventually([&] {
        seen = desktop.screen(QRect(origin, backdrop.size()));
        return seen.pixel(400, 90) != (desktop_colour | 0xFF000000u);
    }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    seen = desktop.screen(QRect(origin, backdrop.size()));

    int halo = 0, wrong_inside = 0, inside = 0, outside = 0;
    for (int y = 0; y < backdrop.height(); ++y)
        for (int x = 0; x < backdrop.width(); ++x) {
            const QRgb painted = backdrop.pixel(x, y), shown = seen.pixel(x, y) | 0xFF000000u;
            const int alpha = qAlpha(painted);
            // The skin's own soft shadow is blended over the desktop where a
            // compositor runs, and cut away where none does.
            const bool skin_shadow = alpha < 128 && qGray(painted) == 0;
            if (alpha == 0 || (skin_shadow && !c.compositor)) {
                // Nothing (or only a cut shadow) was painted here: the desktop
                // shows, under the shadow a shadowing compositor casts.
                ++outside;
                halo += c.shadows ? !desktop_in_shade(shown) : shown != (desktop_colour | 0xFF000000u);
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

    // No shadow or frame reaches out of the window's rectangle either.
    constexpr int band = 40;
    const QRect around = QRect(origin, backdrop.size()).adjusted(-band, -band, band, band);
    const QImage ring = desktop.screen(around);
    int outside_ring = 0;
    for (int y = 0; y < ring.height(); ++y)
        for (int x = 0; x < ring.width(); ++x)
            if (!QRect(band, band, backdrop.width(), backdrop.height()).contains(x, y))
                outside_ring += (ring.pixel(x, y) | 0xFF000000u) != (desktop_colour | 0xFF000000u);
    EXPECT_EQ(outside_ring, 0) << "pixels around the window that do not show the desktop";
}

INSTANTIATE_TEST_SUITE_P(Desktop, Shape,
                         ::testing::Values(ShapeCase{"no_compositor", false, false, false, 24},
                                           ShapeCase{"openbox_without_compositor", true, false, false, 24},
                                           ShapeCase{"compositor", false, true, false, 32},
                                           ShapeCase{"openbox_with_compositor", true, true, false, 32},
                                           ShapeCase{"shadowing_compositor", false, true, true, 32},
                                           ShapeCase{"openbox_with_shadowing_compositor", true, true, true, 32}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
