// The buttons of the real launcher, driven with the real pointer and keyboard
// and read from the screen: each look of the skin in turn, Full check doing a
// full check, Start starting the game in the client folder. The same rows run
// against the Windows launcher under Wine (scripts/test windows).
#include "Desktop.h"

#include "MainWnd/Layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Lettered buttons' pack pictures, as the first language shows them.
constexpr int full_check_over = layout::full_check_looks.over, full_check_down = layout::full_check_looks.down;

QImage on_screen(Desktop &desktop, LauncherOnDesktop &launcher, const layout::Rect &place) {
    return desktop.screen(layout::qrect(place).translated(launcher.position(launcher.window())));
}

// The screen there once it holds still: the same picture twice, 100 ms apart.
QImage settled(Desktop &desktop, LauncherOnDesktop &launcher, const layout::Rect &place) {
    QImage look, before;
    EXPECT_TRUE(eventually(
        [&] {
            before = std::exchange(look, on_screen(desktop, launcher, place));
            std::this_thread::sleep_for(100ms);
            return !look.isNull() && look == before;
        },
        10s));
    return look;
}

// Pixels where `picture` is opaque and the screen shows something else (each
// channel may be one off: the windows premultiply with their own rounding).
int unlike(const QImage &screen, const QImage &picture) {
    int differing = 0;
    for (int y = 0; y < std::min(screen.height(), picture.height()); ++y)
        for (int x = 0; x < std::min(screen.width(), picture.width()); ++x) {
            const QRgb want = picture.pixel(x, y), got = screen.pixel(x, y);
            if (qAlpha(want) != 255) continue;
            differing += std::abs(qRed(want) - qRed(got)) > 1 || std::abs(qGreen(want) - qGreen(got)) > 1 ||
                         std::abs(qBlue(want) - qBlue(got)) > 1;
        }
    return differing;
}

class Buttons : public ::testing::Test {
protected:
    Desktop desktop{{.window_manager = true, .panel = true}};
    std::unique_ptr<LauncherOnDesktop> launcher;

    void start(LauncherOptions options = {}) {
        launcher = std::make_unique<LauncherOnDesktop>(desktop, options);
        ASSERT_TRUE(launcher->wait_for_window());
        ASSERT_TRUE(eventually([&] { return launcher->update_ended(); }, 60s));
        ASSERT_EQ(desktop.run({"xdotool", "windowactivate", "--sync", std::to_string(launcher->window())}), 0);
    }
    QPoint centre_of(const layout::Rect &place) {
        return launcher->position(launcher->window()) + layout::qrect(place).center();
    }
};

TEST_F(Buttons, HoverAndPressShowTheSkinsLooksAndALeftPressDoesNothing) {
    REQUIRE_DESKTOP(desktop);
    ASSERT_NO_FATAL_FAILURE(start());
    const QImage over_picture = launcher->skin_image(full_check_over), down_picture = launcher->skin_image(full_check_down);
    ASSERT_FALSE(over_picture.isNull());
    ASSERT_FALSE(down_picture.isNull());
    // Full check is offered once the update has ended; the pointer is elsewhere.
    ASSERT_TRUE(desktop.move_pointer(centre_of(layout::lbl_status) + QPoint(0, 60)));
    QImage rest;
    ASSERT_TRUE(eventually([&] {
        rest = settled(desktop, *launcher, layout::full_check_btn);
        return unlike(rest, over_picture) != 0;
    }, 20s));

    ASSERT_TRUE(desktop.move_pointer(centre_of(layout::full_check_btn)));
    EXPECT_TRUE(eventually([&] { return unlike(on_screen(desktop, *launcher, layout::full_check_btn), over_picture) == 0; }))
        << "the pointer over Full check does not show its hover look";
    ASSERT_EQ(desktop.run({"xdotool", "mousedown", "1"}), 0);
    EXPECT_TRUE(eventually([&] { return unlike(on_screen(desktop, *launcher, layout::full_check_btn), down_picture) == 0; }))
        << "a press on Full check does not show its pressed look";
    // Let go elsewhere: no click, and the button is at rest again.
    ASSERT_TRUE(desktop.move_pointer(centre_of(layout::lbl_status) + QPoint(0, 60)));
    ASSERT_EQ(desktop.run({"xdotool", "mouseup", "1"}), 0);
    EXPECT_TRUE(eventually([&] { return on_screen(desktop, *launcher, layout::full_check_btn) == rest; }))
        << "Full check does not go back to rest";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(on_screen(desktop, *launcher, layout::full_check_btn), rest) << "a press let go elsewhere ran a check";
}

TEST_F(Buttons, FullCheckRepairsAFileTheQuickCheckTrusts) {
    REQUIRE_DESKTOP(desktop);
    ASSERT_NO_FATAL_FAILURE(start());
    // Same size, same time, other bytes: only a full check sees it.
    const std::filesystem::path file = launcher->client() / "Data/Textures.pak";
    const std::string published = read_file(file);
    const auto stamp = std::filesystem::last_write_time(file);
    write_file(file, random_bytes(published.size(), 99));
    std::filesystem::last_write_time(file, stamp);
    ASSERT_NE(read_file(file), published);

    ASSERT_TRUE(desktop.move_pointer(centre_of(layout::full_check_btn)));
    // Clicked until the check starts: Full check is offered a moment after the update ends.
    EXPECT_TRUE(eventually([&] {
        if (desktop.run({"xdotool", "click", "1"}) != 0) return false;
        std::this_thread::sleep_for(300ms);
        return read_file(file) == published;
    }, 60s)) << "Full check did not repair the file";
}

TEST_F(Buttons, CloseAndMinimizeShowTheirTipsWhileThePointerRestsOnThem) {
    REQUIRE_DESKTOP(desktop);
    ASSERT_NO_FATAL_FAILURE(start());
    const QPoint body = centre_of(layout::lbl_status) + QPoint(0, 60);
    ASSERT_TRUE(desktop.move_pointer(body));
    ASSERT_TRUE(eventually([&] { return launcher->windows().size() == 1; }));
    for (const layout::Rect &place : {layout::close_btn, layout::min_btn}) {
        ASSERT_TRUE(desktop.move_pointer(centre_of(place)));
        EXPECT_TRUE(eventually([&] { return launcher->windows().size() == 2; }, 5s))
            << "no tip over the button at " << place.x << "," << place.y;
        ASSERT_TRUE(desktop.move_pointer(body));
        EXPECT_TRUE(eventually([&] { return launcher->windows().size() == 1; }, 5s)) << "the tip stays";
    }
}

struct StartCase {
    const char *name;
    std::vector<std::string> act;  // xdotool's arguments, once the pointer rests on Start
};
void PrintTo(const StartCase &c, std::ostream *out) { *out << c.name; }

class StartsTheGame : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartsTheGame, InTheClientFolderAndTheLauncherCloses) {
    Desktop desktop({.window_manager = true, .panel = true});
    REQUIRE_DESKTOP(desktop);
    LauncherOnDesktop launcher(desktop, {.game = true});
    ASSERT_TRUE(launcher.wait_for_window());
    ASSERT_TRUE(eventually([&] { return launcher.update_ended(); }, 60s));
    ASSERT_EQ(desktop.run({"xdotool", "windowactivate", "--sync", std::to_string(launcher.window())}), 0);
    ASSERT_TRUE(desktop.move_pointer(launcher.position(launcher.window()) + layout::qrect(layout::start_btn).center()));
    const std::filesystem::path started = launcher.client() / "game-started";
    // Start is offered a moment after the update ends; until then nothing starts.
    EXPECT_TRUE(eventually([&] {
        std::vector<std::string> xdotool{"xdotool"};
        xdotool.insert(xdotool.end(), GetParam().act.begin(), GetParam().act.end());
        if (desktop.run(xdotool) != 0) return false;
        std::this_thread::sleep_for(300ms);
        return std::filesystem::exists(started);
    }, 30s)) << "the game was not started";
    ASSERT_TRUE(eventually([&] { return !read_file(started).empty(); }));
    // The folder it was started in, as the game sees it (Wine's Z: for the root).
    std::string folder = read_file(started);
    folder = folder.substr(0, folder.find_first_of("\r\n"));
    if (windows_launcher()) {
        EXPECT_EQ(folder.substr(0, 2), "Z:");
        folder.erase(0, 2);
        std::replace(folder.begin(), folder.end(), '\\', '/');
    }
    EXPECT_EQ(std::filesystem::path(folder), std::filesystem::canonical(launcher.client()));
    const std::optional<int> status = launcher.ended(20s);
    ASSERT_TRUE(status.has_value()) << "the launcher stays open after starting the game";
    EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktop, StartsTheGame,
                         ::testing::Values(StartCase{"click", {"click", "1"}}, StartCase{"return_key", {"key", "Return"}}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
