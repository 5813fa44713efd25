// What Start offers, read from the screen: the real launcher under openbox
// with a taskbar, its Start button compared with its own pictures. Start is
// never offered while another launcher holds the folder, nor after a failed
// run in a folder without the game.
#include "Desktop.h"

#include "MainWnd/Layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Start as the screen shows it.
QImage start_button(Desktop &desktop, LauncherOnDesktop &launcher) {
    return desktop.screen(layout::qrect(layout::start_btn).translated(launcher.position(launcher.window())));
}

// Start once the screen holds still there: the same picture twice, 100 ms
// apart. On a loaded machine a window is painted, or repainted where a box
// was, a while after it is mapped.
QImage settled(Desktop &desktop, LauncherOnDesktop &launcher, const std::function<bool(const QImage &)> &usable) {
    QImage look, before;
    EXPECT_TRUE(eventually(
        [&] {
            before = std::exchange(look, start_button(desktop, launcher));
            std::this_thread::sleep_for(100ms);
            return !look.isNull() && look == before && usable(look);
        },
        10s));
    return look;
}

// Start as the window first shows it, before any run has told it anything:
// not offered.
QImage first_look(Desktop &desktop, LauncherOnDesktop &launcher) {
    return settled(desktop, launcher,
                   [](const QImage &look) { return look.pixel(look.width() / 2, look.height() / 2) != look.pixel(0, 0); });
}

TEST(StartButton, NeverOfferedWhileAnotherLauncherHoldsTheFolderAndOfferedOnceItIsUpToDate) {
    Desktop desktop({.window_manager = true, .panel = true});
    REQUIRE_DESKTOP(desktop);
    LauncherOnDesktop launcher(desktop, {.game = true, .folder_held = true});
    ASSERT_TRUE(launcher.wait_for_window());
    const QImage not_offered = first_look(desktop, launcher);
    // Three seconds of waiting: Start stays as it was, and nothing is updated.
    for (int i = 0; i < 15; ++i) {
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(start_button(desktop, launcher), not_offered) << "after " << (i + 1) * 200 << " ms";
        ASSERT_FALSE(launcher.update_ended());
    }
    launcher.release_folder();
    EXPECT_TRUE(eventually([&] { return launcher.update_ended(); }, 30s));
    EXPECT_TRUE(eventually([&] { return start_button(desktop, launcher) != not_offered; }, 10s))
        << "Start is not offered once the folder is up to date";
}

TEST(StartButton, NotOfferedAfterAFailedRunInAFolderWithoutTheGame) {
    Desktop desktop({.window_manager = true, .panel = true});
    REQUIRE_DESKTOP(desktop);
    LauncherOnDesktop launcher(desktop, {.reachable_server = false});
    ASSERT_TRUE(launcher.wait_for_window());
    const QImage not_offered = first_look(desktop, launcher);
    // The failure's box comes up; once it is answered the window stays, with Start off.
    ASSERT_TRUE(eventually([&] { return launcher.windows().size() == 2; }, 30s)) << "no box";
    ASSERT_EQ(desktop.run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(eventually([&] { return launcher.windows().size() == 1; }, 10s));
    EXPECT_EQ(settled(desktop, launcher, [](const QImage &) { return true; }), not_offered);
    EXPECT_FALSE(launcher.ended(1s).has_value()) << "the launcher stays open for another try";
}

}  // namespace
