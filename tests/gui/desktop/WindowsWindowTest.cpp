// What only the Windows launcher does, seen under Wine: the taskbar's
// progress (as the calls it made: Wine's taskbar shows none), the desktop
// shortcut read back through the system, and the window's size for the DPI
// it was given (Wine does not scale a window for it: the launcher must).
#include "Desktop.h"

#include "MainWnd/Layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

#define REQUIRE_WINDOWS_LAUNCHER()                                                                            \
    do {                                                                                                      \
        if (!windows_launcher()) GTEST_SKIP() << "needs the Windows launcher under Wine (scripts/test windows)"; \
    } while (false)

// Each user's desktop folder in the Wine prefix.
std::vector<fs::path> desktop_folders() {
    const char *prefix = std::getenv("WINEPREFIX");
    std::vector<fs::path> folders;
    std::error_code error;
    if (!prefix) return folders;
    for (const auto &user : fs::directory_iterator(fs::path(prefix) / "drive_c/users", error))
        if (fs::is_directory(user.path() / "Desktop")) folders.push_back(user.path() / "Desktop");
    return folders;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A path as Windows wrote it, in Linux form: "Z:\a\b\" is /a/b.
fs::path linux_path(std::string windows) {
    if (windows.rfind("Z:", 0) == 0 || windows.rfind("z:", 0) == 0) windows.erase(0, 2);
    std::replace(windows.begin(), windows.end(), '\\', '/');
    while (windows.size() > 1 && windows.back() == '/') windows.pop_back();
    return windows;
}

TEST(WindowsWindow, TheTaskbarShowsTheDownloadWhileFilesArrive) {
    REQUIRE_WINDOWS_LAUNCHER();
    Desktop desktop({.window_manager = true, .panel = true});
    REQUIRE_DESKTOP(desktop);
    LauncherOnDesktop launcher(desktop, {.slow_download = true});
    ASSERT_TRUE(launcher.wait_for_window());
    ASSERT_TRUE(eventually([&] { return launcher.update_ended(); }, 60s));
    ASSERT_TRUE(eventually([&] {
        const auto lines = launcher.recorded();
        return !lines.empty() && lines.back() == "taskbar state none" &&
               std::count(lines.begin(), lines.end(), "taskbar state normal") == 1;
    }, 10s));
    // None at first, normal while files arrive with the amounts rising to the
    // whole, none again once they are in.
    std::vector<std::string> taskbar;
    for (const std::string &line : launcher.recorded())
        if (line.rfind("taskbar ", 0) == 0) taskbar.push_back(line);
    ASSERT_GE(taskbar.size(), 4u);
    EXPECT_EQ(taskbar.front(), "taskbar state none");
    const auto normal = std::find(taskbar.begin(), taskbar.end(), "taskbar state normal");
    ASSERT_NE(normal, taskbar.end());
    long long last_done = -1, total = -1;
    for (auto line = normal + 1; line != taskbar.end() - 1; ++line) {
        long long done = 0, whole = 0;
        ASSERT_EQ(std::sscanf(line->c_str(), "taskbar value %lld %lld", &done, &whole), 2) << *line;
        EXPECT_GE(done, last_done) << *line;
        EXPECT_LE(done, whole) << *line;
        last_done = done;
        total = whole;
    }
    EXPECT_GT(total, 500000) << "the bytes the update fetched";
    EXPECT_GT(std::count_if(taskbar.begin(), taskbar.end(), [](const std::string &line) { return line.rfind("taskbar value ", 0) == 0; }), 1)
        << "the taskbar's progress never moved";
}

TEST(WindowsWindow, TheDesktopShortcutIsMadeOnceWhenTheSettingsAskForOne) {
    REQUIRE_WINDOWS_LAUNCHER();
    const std::string name = "Brindlefen shortcut test";
    auto shortcuts = [&] {
        std::vector<fs::path> found;
        for (const fs::path &folder : desktop_folders())
            if (fs::exists(folder / (name + ".lnk"))) found.push_back(folder / (name + ".lnk"));
        return found;
    };
    for (const fs::path &left : shortcuts()) fs::remove(left);
    Desktop desktop({.window_manager = true});
    REQUIRE_DESKTOP(desktop);
    {
        // Without a name in its settings, the launcher makes none.
        LauncherOnDesktop plain(desktop);
        ASSERT_TRUE(plain.wait_for_window());
        ASSERT_TRUE(eventually([&] { return plain.update_ended(); }, 60s));
    }
    ASSERT_TRUE(shortcuts().empty());

    LauncherOnDesktop launcher(desktop, {.shortcut_name = name.c_str()});
    ASSERT_TRUE(launcher.wait_for_window());
    ASSERT_TRUE(eventually([&] { return shortcuts().size() == 1; }, 10s)) << "no shortcut on the desktop";
    const fs::path link = shortcuts().front();
    ChildOptions capture;
    capture.capture_stdout = true;
    ChildProcess reader({wine_program(), windows_test_program("read_link.exe"), windows_path(link)}, capture);
    std::string text;
    for (int i = 0; i < 3; ++i) text += reader.read_line(60s) + "\n";
    EXPECT_EQ(reader.wait(), 0);
    const std::vector<std::string> fields = lines_of(text);
    ASSERT_EQ(fields.size(), 3u) << text;
    EXPECT_EQ(linux_path(fields[0]), fs::canonical(launcher.client() / "Launcher.exe")) << fields[0];
    EXPECT_EQ(linux_path(fields[1]), fs::canonical(launcher.client())) << fields[1];
    EXPECT_EQ(fields[2], "Play Brindlefen");

    // A shortcut the player changed is theirs: the next start leaves it.
    ASSERT_TRUE(eventually([&] { return launcher.update_ended(); }, 60s));
    ASSERT_EQ(desktop.run({"xdotool", "windowactivate", "--sync", std::to_string(launcher.window())}), 0);
    ASSERT_EQ(desktop.run({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(launcher.ended(20s).has_value());
    write_file(link, "the player's own");
    launcher.start_again();
    ASSERT_TRUE(launcher.wait_for_window());
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(read_file(link), "the player's own");
    fs::remove(link);
}

struct DpiCase {
    const char *name;
    int dpi;
    QSize size;  // the window's, as it chose it
};
void PrintTo(const DpiCase &c, std::ostream *out) { *out << c.name; }

// The DPI Wine gives its programs, for one test; 96 again after it.
class WineDpi {
public:
    explicit WineDpi(int dpi) { set(dpi); }
    ~WineDpi() { set(96); }
    static void set(int dpi) {
        EXPECT_EQ(run_program({wine_program(), "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                               "REG_DWORD", "/d", std::to_string(dpi), "/f"}),
                  0);
    }
};

class WindowsScaling : public ::testing::TestWithParam<DpiCase> {};

TEST_P(WindowsScaling, TheWindowIsScaledWholeAndStaysOnTheScreen) {
    REQUIRE_WINDOWS_LAUNCHER();
    const DpiCase &c = GetParam();
    WineDpi given(c.dpi);
    Desktop desktop({.window_manager = true, .panel = true});
    REQUIRE_DESKTOP(desktop);
    constexpr QRgb desktop_colour = qRgb(90, 140, 190);
    desktop.set_root_colour(desktop_colour);
    LauncherOnDesktop launcher(desktop);
    ASSERT_TRUE(launcher.wait_for_window());
    const std::string chosen =
        "dpi " + std::to_string(c.dpi) + " size " + std::to_string(c.size.width()) + " " + std::to_string(c.size.height());
    ASSERT_TRUE(eventually([&] {
        const auto lines = launcher.recorded();
        return std::find(lines.begin(), lines.end(), chosen) != lines.end();
    })) << "recorded: " << (launcher.recorded().empty() ? "" : launcher.recorded().front());
    QPoint at;
    ASSERT_TRUE(eventually([&] { return desktop.capture(launcher.window(), at).size() == c.size; }));
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(QRect(at, c.size))) << at.x() << "," << at.y();
    // Its shape scaled with it: the desktop shows at the corners, outside the
    // outline; the emblem's middle is the skin's, not the desktop.
    ASSERT_TRUE(eventually([&] {
        const QImage seen = desktop.capture(launcher.window(), at);
        const QPoint emblem(c.size.width() * 400 / 800, c.size.height() * 150 / 600);
        return (seen.pixel(2, 2) | 0xFF000000u) == (desktop_colour | 0xFF000000u) &&
               (seen.pixel(c.size.width() - 3, 2) | 0xFF000000u) == (desktop_colour | 0xFF000000u) &&
               (seen.pixel(emblem) | 0xFF000000u) != (desktop_colour | 0xFF000000u);
    }, 10s));
}

// At 200 % the window would be 1600 × 1200 on a 1280 × 1024 screen with a
// panel: it takes the largest size that fits, its proportions kept.
INSTANTIATE_TEST_SUITE_P(Desktop, WindowsScaling,
                         ::testing::Values(DpiCase{"at_125_percent", 120, {1000, 750}},
                                           DpiCase{"at_150_percent", 144, {1200, 900}},
                                           DpiCase{"at_200_percent", 192, {1280, 960}}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
