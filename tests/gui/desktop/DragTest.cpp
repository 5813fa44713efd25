// Dragging the real launcher with the real pointer at 20 ms steps: every
// capture of the screen, taken in one grab of the server, shows the window
// whole (controls and body together, nothing of an earlier place left
// behind), under a window manager and without one.
#include "Desktop.h"

#include "MainWnd/Layout.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

struct DragCase {
    const char *name;
    bool window_manager;
    QPoint press;  // in the window, where the drag starts
};

void PrintTo(const DragCase &c, std::ostream *out) { *out << c.name; }

// Pixels that differ between two captures of the window.
int differing_pixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// The window at rest, once it has stopped changing (the update has ended and
// the status line says so).
QImage settled(Desktop &desktop, xcb_window_t window) {
    QPoint at;
    QImage last = desktop.capture(window, at);
    for (int tries = 0; tries < 100; ++tries) {
        std::this_thread::sleep_for(300ms);
        QImage now = desktop.capture(window, at);
        if (!now.isNull() && now == last) return now;
        last = std::move(now);
    }
    return {};
}

class Drag : public ::testing::TestWithParam<DragCase> {};

TEST_P(Drag, EveryCaptureShowsTheWindowWhole) {
    constexpr QRgb desktop_colour = qRgb(90, 140, 190);
    Desktop desktop({.window_manager = GetParam().window_manager});
    REQUIRE_DESKTOP(desktop);
    desktop.set_root_colour(desktop_colour);
    LauncherOnDesktop launcher(desktop);
    ASSERT_TRUE(launcher.wait_for_window());
    const xcb_window_t window = launcher.window();
    const QImage at_rest = settled(desktop, window);
    ASSERT_FALSE(at_rest.isNull()) << "the window never stopped changing";

    const QPoint start = launcher.position(window);
    const QPoint grab = start + GetParam().press;
    ASSERT_TRUE(desktop.move_pointer(grab));
    ASSERT_EQ(desktop.run({"xdotool", "mousedown", "1"}), 0);
    const QPoint step(23, 17);
    for (int i = 1; i <= 12; ++i) {
        const QPoint pointer = grab + step * (i <= 6 ? i : 12 - i);
        ASSERT_TRUE(desktop.move_pointer(pointer));
        std::this_thread::sleep_for(20ms);
        QPoint at;
        const QImage seen = desktop.capture(window, at);
        EXPECT_EQ(differing_pixels(seen, at_rest), 0) << "step " << i << ", window at " << at.x() << "," << at.y();
        EXPECT_TRUE(eventually([&] { return launcher.position(window) == pointer - GetParam().press; }))
            << "step " << i << ": the window does not follow the pointer";
    }
    ASSERT_EQ(desktop.run({"xdotool", "mouseup", "1"}), 0);
    EXPECT_TRUE(eventually([&] { return launcher.position(window) == start; }));
    // Where the window was, the desktop shows again.
    const QImage left_behind = desktop.screen(QRect(start + QPoint(800, step.y() * 6), QSize(step.x() * 6, 600)));
    for (int y = 0; y < left_behind.height(); y += 7)
        for (int x = 0; x < left_behind.width(); x += 7)
            ASSERT_EQ(left_behind.pixel(x, y) | 0xFF000000u, desktop_colour | 0xFF000000u) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, Drag,
    ::testing::Values(DragCase{"body_without_window_manager", false, QPoint(400, 90)},
                      DragCase{"body_under_openbox", true, QPoint(400, 90)},
                      DragCase{"status_line_without_window_manager", false, layout::qrect(layout::lbl_status).center()},
                      DragCase{"status_line_under_openbox", true, layout::qrect(layout::lbl_status).center()}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
