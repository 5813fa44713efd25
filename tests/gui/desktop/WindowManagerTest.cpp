// The launcher as a window manager and a taskbar see it: one client window,
// minimised and brought back as a whole by every route, closed by Alt+F4.
#include "Desktop.h"

#include "MainWnd/Layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The ICCCM WM_STATE values that wm_state reads back from the window manager.
constexpr std::uint32_t normal_state = 1, iconic_state = 3;

// xdotool names a window by its id as a decimal number.
std::string id(xcb_window_t window) { return std::to_string(window); }

class WindowManager : public ::testing::Test {
protected:
    // A member, so each test gets its own Xvfb with openbox and tint2 before SetUp runs; SetUp's
    // REQUIRE_DESKTOP then skips the test, or fails it under CI, when any of them is missing.
    Desktop desktop{{.window_manager = true, .panel = true}};
    std::unique_ptr<LauncherOnDesktop> launcher;

    void SetUp() override {
        REQUIRE_DESKTOP(desktop);
        launcher = std::make_unique<LauncherOnDesktop>(desktop);
        ASSERT_TRUE(launcher->wait_for_window());
        // Waits until openbox has managed the window and set its state to normal, so every test
        // starts from a shown, managed window.
        ASSERT_TRUE(eventually([&] { return desktop.wm_state(launcher->window()) == normal_state; }));
    }

    // Layout rectangles are relative to the window; adding the window's screen position gives the
    // centre of the control on the screen.
    QPoint on_screen(const layout::Rect &place) {
        return launcher->position(launcher->window()) + layout::qrect(place).center();
    }
    void click(QPoint at) {
        ASSERT_TRUE(desktop.move_pointer(at));
        ASSERT_EQ(desktop.run({"xdotool", "click", "1"}), 0);
    }
    // Both checks are needed: being viewable alone does not show that the window manager counts
    // the window as normal.
    bool shown() {
        return desktop.viewable(launcher->window()) && desktop.wm_state(launcher->window()) == normal_state;
    }
    // Minimised means unmapped and iconic together, so a window that merely vanished does not
    // pass.
    bool minimised() {
        return !desktop.viewable(launcher->window()) && desktop.wm_state(launcher->window()) == iconic_state;
    }
};

TEST_F(WindowManager, TheLauncherIsOneClientWindow) {
    // Once the update has ended and everything is shown that ever will be.
    ASSERT_TRUE(eventually([&] { return launcher->update_ended(); }, 30s));
    // Gives any late window, such as a box, time to appear before the windows are counted.
    std::this_thread::sleep_for(500ms);
    const std::vector<xcb_window_t> clients = desktop.client_list();
    const std::vector<xcb_window_t> own = launcher->windows();
    ASSERT_EQ(own.size(), 1u) << "viewable windows of the launcher's process";
    EXPECT_EQ(std::count(clients.begin(), clients.end(), own.front()), 1);
    int launcher_clients = 0;
    // Counts the launcher's windows in the client list; a second window the taskbar listed would
    // make this 2.
    for (xcb_window_t client : clients) launcher_clients += std::find(own.begin(), own.end(), client) != own.end();
    EXPECT_EQ(launcher_clients, 1) << "windows the taskbar lists for the launcher";
}

TEST_F(WindowManager, MinimisedByEveryRouteAndBroughtBackByEveryRoute) {
    struct Route {
        const char *what;
        std::function<void()> act;
    };
    const xcb_window_t window = launcher->window();
    const Route minimise[] = {
        {"the minimize button", [&] { click(on_screen(layout::min_btn)); }},
        {"a request to the window manager (WM_CHANGE_STATE)",
         [&] { EXPECT_EQ(desktop.run({"xdotool", "windowminimize", id(window)}), 0); }},
        {"the taskbar entry", [&] { click(first_task_button.center()); }},
    };
    const Route restore[] = {
        {"the taskbar entry", [&] { click(first_task_button.center()); }},
        {"activation (_NET_ACTIVE_WINDOW)", [&] { EXPECT_EQ(desktop.run({"xdotool", "windowactivate", id(window)}), 0); }},
        {"a map request", [&] { EXPECT_EQ(desktop.run({"xdotool", "windowmap", id(window)}), 0); }},
    };
    // Every minimise route is tried with every restore route: nine rounds, each starting from the
    // window shown again.
    for (const Route &down : minimise)
        for (const Route &up : restore) {
            SCOPED_TRACE(std::string(down.what) + ", then " + up.what);
            // The taskbar toggles: it minimises only a window that has the focus.
            ASSERT_EQ(desktop.run({"xdotool", "windowactivate", "--sync", id(window)}), 0);
            down.act();
            ASSERT_TRUE(eventually([&] { return minimised(); })) << "not minimised";
            up.act();
            ASSERT_TRUE(eventually([&] { return shown(); })) << "not brought back";
        }
    // Whole again: the controls take a click (the minimize button works once more).
    click(on_screen(layout::min_btn));
    EXPECT_TRUE(eventually([&] { return minimised(); }));
}

TEST_F(WindowManager, AltF4AfterAClickOnAControlClosesTheLauncher) {
    // Once the update has ended closing asks nothing.
    ASSERT_TRUE(eventually([&] { return launcher->update_ended(); }, 30s));
    ASSERT_EQ(desktop.run({"xdotool", "windowactivate", "--sync", id(launcher->window())}), 0);
    // A click inside a control comes first, so Alt+F4 is pressed while a control holds the focus.
    click(on_screen(layout::total_progress));
    ASSERT_EQ(desktop.run({"xdotool", "key", "alt+F4"}), 0);
    const std::optional<int> status = launcher->ended(10s);
    ASSERT_TRUE(status.has_value()) << "the launcher still runs";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(launcher->windows().empty());
}

}  // namespace
