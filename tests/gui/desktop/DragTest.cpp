// Dragging the real launcher with the real pointer: the foreground window must
// stay on the background window for the whole drag, under a window manager and
// without one.
#include "Desktop.h"

#include "MainWnd/Layout.h"

#include <gtest/gtest.h>

namespace {

struct DragCase {
    const char *name;
    bool window_manager;
    QPoint press;  // in the window, where the drag starts
};

// Step by step: the pointer moves, the background window follows it, and the
// foreground window is on it before the next step.
void drag_in_steps(Desktop &desktop, LauncherOnDesktop &launcher, QPoint press) {
    const LauncherWindows &windows = launcher.windows();
    const QPoint start = launcher.position(windows.background);
    const QPoint grab = start + press;
    ASSERT_TRUE(desktop.move_pointer(grab));
    ASSERT_EQ(desktop.run({"xdotool", "mousedown", "1"}), 0);
    const QPoint step(23, 17);
    for (int i = 1; i <= 6; ++i) {
        const QPoint pointer = grab + step * i;
        ASSERT_TRUE(desktop.move_pointer(pointer));
        const QPoint expected = start + step * i;
        EXPECT_TRUE(eventually([&] { return launcher.position(windows.background) == expected; }))
            << "step " << i << ": the background window is at " << launcher.position(windows.background).x() << ","
            << launcher.position(windows.background).y() << ", the pointer asks for " << expected.x() << ","
            << expected.y();
        EXPECT_TRUE(eventually([&] { return launcher.position(windows.foreground) == expected; }))
            << "step " << i << ": the foreground window is at " << launcher.position(windows.foreground).x() << ","
            << launcher.position(windows.foreground).y() << " while the button is held";
    }
    ASSERT_EQ(desktop.run({"xdotool", "mouseup", "1"}), 0);
    const QPoint end = start + step * 6;
    EXPECT_TRUE(eventually([&] { return launcher.position(windows.background) == end; }));
    EXPECT_TRUE(eventually([&] { return launcher.position(windows.foreground) == end; }));
}

void PrintTo(const DragCase &c, std::ostream *out) { *out << c.name; }

class Drag : public ::testing::TestWithParam<DragCase> {};

TEST_P(Drag, ForegroundStaysOnTheBackgroundAtEveryStep) {
    Desktop desktop({.window_manager = GetParam().window_manager});
    REQUIRE_DESKTOP(desktop);
    LauncherOnDesktop launcher(desktop);
    ASSERT_TRUE(launcher.wait_for_windows());
    // Twice: the second drag starts where the first one left the pair.
    for (int round = 0; round < 2 && !HasFailure(); ++round) drag_in_steps(desktop, launcher, GetParam().press);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, Drag,
    ::testing::Values(DragCase{"background_without_window_manager", false, QPoint(400, 90)},
                      DragCase{"background_under_openbox", true, QPoint(400, 90)},
                      DragCase{"status_line_without_window_manager", false, layout::qrect(layout::lbl_status).center()},
                      DragCase{"status_line_under_openbox", true, layout::qrect(layout::lbl_status).center()}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
