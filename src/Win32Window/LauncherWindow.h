#pragma once
// The launcher's window on Windows: one layered window (UpdateLayeredWindow)
// showing the skin with per-pixel alpha, every control painted into its
// picture and hit-tested from the control table. A press on the body drags
// the window, which follows the pointer itself; the update runs on
// its worker thread, and the window only draws what the run's snapshots say.
#include "Face/RunTexts.h"
#include "Win32Window/Controls.h"
#include "Win32Window/TaskbarProgress.h"

#include "Engine/Run.h"
#include "SkinPack/PackReader.h"

#include <windows.h>

#include <memory>
#include <string>

namespace win32 {

class LauncherWindow {
public:
    LauncherWindow();
    ~LauncherWindow();
    LauncherWindow(const LauncherWindow &) = delete;
    LauncherWindow &operator=(const LauncherWindow &) = delete;

    // Creates and shows the window and starts the start-up run; false when
    // the window could not be made (the player has been told).
    bool open(HINSTANCE instance);
    HWND handle() const { return window_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle_message(UINT message, WPARAM w, LPARAM l);

    // --- drawing ---
    void render();
    // The window's scale for the monitor's DPI, as large as fits its work area.
    void fit_to_monitor(UINT dpi, const RECT *suggested);
    layout::Point skin_point(LPARAM client_position) const;

    // The tips of the controls the table gives one, in the language and at the scale shown.
    void place_tooltips();

    // --- input ---
    void hover(Control *button);
    void click(const Control &button);
    void apply_language(int base);
    bool stop_for_close();
    void start_game();

    // --- the run ---
    void start_run(bool full_check);
    void release_worker();
    void show_run();
    void show_snapshot(const engine::Snapshot &snapshot);

    HWND window_ = nullptr;
    pack_format::PackReader pack_;
    std::unique_ptr<Controls> controls_;
    face::Messages strings_;
    int language_base_ = 0;
    TextStyle label_style_;
    std::u16string status_argument_;
    int status_tag_ = 1;
    double scale_ = 1.0;

    Control *hovered_ = nullptr;
    Control *pressed_ = nullptr;
    // A press on the body moves the window with the pointer until its release.
    bool dragging_ = false;
    POINT drag_offset_{};

    std::unique_ptr<engine::Run> worker_;
    bool showing_notice_ = false, run_ended_ = false;
    std::unique_ptr<TaskbarProgress> taskbar_;
    bool taskbar_normal_ = false;
    std::int64_t taskbar_done_ = -1, taskbar_total_ = -1;
    HWND news_panel_ = nullptr;
    HWND tooltips_ = nullptr;
};

}  // namespace win32
