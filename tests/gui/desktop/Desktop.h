#pragma once
// A real X desktop for a test: Xvfb on a free display, optionally a window
// manager (openbox), a panel with a taskbar (tint2) and a compositing manager
// (xcompmgr, drawing shadows or not), with the real Launcher on it, updating a
// client folder from packsmith serve. The test reads the X server's own view
// of the windows and drives the real pointer and keyboard. Where
// LAUNCHER_WINDOW_UNDER_WINE names Launcher.exe (scripts/test windows), that
// is the launcher, run under Wine: the same tests hold for both windows.
#include "ChildProcess.h"
#include "FaultProxy.h"
#include "TempDir.h"
#include "TestServer.h"
#include "WineProgram.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DesktopOptions {
    bool window_manager = false;  // openbox
    bool compositor = false;      // xcompmgr
    bool shadows = false;         // the compositor draws shadows under windows (xcompmgr -c)
    bool panel = false;           // tint2, with the taskbar alone along the bottom edge
};

// The panel's taskbar: its first task button, where the launcher's entry is
// when it is the only window on the desktop.
inline constexpr QRect first_task_button{0, 1024 - 30, 200, 30};

class Desktop {
public:
    explicit Desktop(DesktopOptions options);
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Empty once everything asked for runs; otherwise what is missing.
    const std::string &failure() const { return failure_; }
    std::string display() const { return ":" + std::to_string(display_number_); }

    // Runs a program (xdotool, ...) against this display; its exit status.
    int run(const std::vector<std::string> &argv);
    // Moves the real pointer (xdotool) and returns once the server has it there.
    bool move_pointer(QPoint to);
    void set_root_colour(QRgb colour);
    // The screen's pixels in `area`, as the X server holds them.
    QImage screen(const QRect &area);
    // A window's pixels on the screen, and where it is, read in one grab of
    // the server so that nothing moves or draws in between.
    QImage capture(xcb_window_t window, QPoint &at);

    // The windows the window manager manages (_NET_CLIENT_LIST).
    std::vector<xcb_window_t> client_list();
    // The ICCCM state the window manager gives a window: 1 normal, 3 iconic.
    std::optional<std::uint32_t> wm_state(xcb_window_t window);
    bool viewable(xcb_window_t window);

    xcb_connection_t *connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

private:
    bool start_server();
    bool wait_for_owner(const char *selection_or_property, bool is_selection);
    std::unique_ptr<ChildProcess> start(const std::vector<std::string> &argv);

    std::string failure_;
    TempDir scratch_;
    int display_number_ = -1;
    bool start_panel();

    std::unique_ptr<ChildProcess> server_, window_manager_, panel_, compositor_;
    std::string panel_after_failure_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
};

struct LauncherOptions {
    bool game = false;                 // the game's program is in the client folder (Start is offered then)
    bool reachable_server = true;      // false: the stamped address answers nothing
    // Another launcher's hold on the folder (its lock, held from the test)
    // while this one starts.
    bool folder_held = false;
    // The files arrive slowly (16 KiB every 50 ms), so that the run is seen while they do.
    bool slow_download = false;
    // Started from the folder above the client folder, as a shortcut without a
    // working folder starts it.
    bool started_elsewhere = false;
    // The desktop shortcut's name stamped into the launcher; empty: none is made.
    const char *shortcut_name = "";
};

// The Windows launcher under Wine is the one on the desktop (LAUNCHER_WINDOW_UNDER_WINE).
bool windows_launcher();

class LauncherOnDesktop {
public:
    explicit LauncherOnDesktop(Desktop &desktop, LauncherOptions options = {});
    ~LauncherOnDesktop();

    // Waits until the launcher's window is mapped; false when it never is.
    bool wait_for_window(std::chrono::seconds patience = std::chrono::seconds(30));
    xcb_window_t window() const { return window_; }
    // Every viewable window the launcher's process owns.
    std::vector<xcb_window_t> windows() const;
    // The update the launcher started at once has ended (it writes data.dat last).
    bool update_ended() const;
    // Waits for the launcher to end; its exit status, or nothing while it runs on.
    std::optional<int> ended(std::chrono::seconds patience);
    // Top-left corner of a window on the screen (through any frame around it).
    QPoint position(xcb_window_t window) const;
    int depth(xcb_window_t window) const;
    // Image -1 as the launcher carries it.
    QImage backdrop() const;
    // Image `id` of the launcher's image pack (ARGB32); null when it has none.
    QImage skin_image(int id) const;
    // Lets go of the folder held since the start (LauncherOptions::folder_held).
    void release_folder();

    std::filesystem::path client() const { return work_ / "client"; }
    // The lines the Windows launcher recorded of what Wine cannot show
    // (taskbar progress, its DPI and size), in order.
    std::vector<std::string> recorded() const;
    // Starts the same launcher once more in the same folder (the first must have ended).
    void start_again();

private:
    void start();

    Desktop &desktop_;
    TempDir work_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<FaultProxy> slow_server_;
    std::unique_ptr<ChildProcess> launcher_;
    xcb_window_t window_ = 0;
    int folder_lock_ = -1;
    std::unique_ptr<WindowsFileHolder> windows_holder_;
    std::string program_;  // the launcher's file in the client folder
    bool started_elsewhere_ = false;
};

// Polls `condition` until it holds; false when it still does not after `patience`.
bool eventually(const std::function<bool()> &condition,
                std::chrono::milliseconds patience = std::chrono::milliseconds(5000));

// Fails under CI (CI=true), where every desktop tool is installed, and skips
// elsewhere, saying what is missing.
#define REQUIRE_DESKTOP(desktop)                                                          \
    do {                                                                                  \
        if (!(desktop).failure().empty()) {                                               \
            if (desktop_required()) FAIL() << "no desktop: " << (desktop).failure();      \
            GTEST_SKIP() << "skipped, no desktop: " << (desktop).failure();               \
        }                                                                                 \
    } while (false)
bool desktop_required();
