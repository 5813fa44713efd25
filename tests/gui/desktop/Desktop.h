#pragma once
// A real X desktop for a test: Xvfb on a free display, optionally a window
// manager (openbox) and a compositing manager (xcompmgr), with the real
// Launcher on it, updating a client folder from packsmith serve. The test
// reads the X server's own view of the windows and moves the real pointer.
#include "ChildProcess.h"
#include "TempDir.h"
#include "TestServer.h"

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
};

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

    xcb_connection_t *connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

private:
    bool start_server();
    bool wait_for_owner(const char *selection_or_property, bool is_selection);
    std::unique_ptr<ChildProcess> start(const std::vector<std::string> &argv);

    std::string failure_;
    TempDir scratch_;
    int display_number_ = -1;
    std::unique_ptr<ChildProcess> server_, window_manager_, compositor_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
};

// The launcher's two top-level windows as the X server sees them.
struct LauncherWindows {
    xcb_window_t background = 0, foreground = 0;
};

class LauncherOnDesktop {
public:
    explicit LauncherOnDesktop(Desktop &desktop);
    ~LauncherOnDesktop();

    // Waits until both windows are mapped; false when they never are.
    bool wait_for_windows(std::chrono::seconds patience = std::chrono::seconds(30));
    const LauncherWindows &windows() const { return windows_; }
    // Top-left corner of a window on the screen (through any frame around it).
    QPoint position(xcb_window_t window) const;
    int depth(xcb_window_t window) const;
    // Image -1 as the launcher carries it.
    QImage backdrop() const;

private:
    std::optional<LauncherWindows> find_windows() const;

    Desktop &desktop_;
    TempDir work_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<ChildProcess> launcher_;
    LauncherWindows windows_;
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
