/*
 * Runs the launcher's single layered window. open loads the pack from RCDATA resource 1, builds
 * the controls, creates the window, registers the fonts, applies language 0, sizes the window for
 * the monitor, paints it and starts the start-up run. Each change is drawn by composing the whole
 * skin at scale_ and handing it to UpdateLayeredWindow; nothing paints on WM_PAINT. Mouse
 * positions are mapped to skin pixels to find the button under the pointer, and a press where
 * there is none drags the window. A 100 ms timer polls the worker run, mirrors its snapshot into
 * the controls and the taskbar, and shows its notices modally.
 */
#include "Win32Window/LauncherWindow.h"

#include "Face/Messages.h"
#include "Face/WindowRules.h"
#include "Face/WindowView.h"
#include "Win32Window/Fonts.h"
#include "Win32Window/WindowRecord.h"

#include "Platform/Application.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"
#include "Settings.h"

#include <windowsx.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace win32 {

namespace {

constexpr wchar_t window_class[] = L"BrindlefenLauncher";
// Timer id for polling the run, at the interval below.
constexpr UINT_PTR run_timer = 1;
constexpr UINT run_timer_interval_ms = 100;

// On Windows wchar_t is 16-bit UTF-16, so the string's buffer is passed as it is; the pointer is
// valid only while the string lives.
const wchar_t *wide(const std::u16string &text) { return reinterpret_cast<const wchar_t *>(text.c_str()); }

UINT dpi_of(HWND window) {
    // Windows 10's per-monitor answer where there is one; the system's otherwise.
    using DpiForWindow = UINT(WINAPI *)(HWND);
    // Looked up at run time so the program still starts where user32 has no GetDpiForWindow; the
    // static keeps the pointer, null when the function is absent.
    static const auto for_window =
        reinterpret_cast<DpiForWindow>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // A zero answer falls through to the screen's logical DPI.
    if (for_window && window)
        if (const UINT dpi = for_window(window)) return dpi;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // 96 DPI is the 100% scale that fit_to_monitor divides by.
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

LauncherWindow::LauncherWindow() = default;

LauncherWindow::~LauncherWindow() {
    // The run is cancelled and joined before the taskbar helper goes, so no run thread outlives
    // the object.
    release_worker();
    taskbar_.reset();
}

bool LauncherWindow::open(HINSTANCE instance) {
    const auto *pack_bytes = platform::find_resource(platform::rcdata_resource, 1);
    // Nothing may be shown before the pack is known good.
    if (!pack_bytes || !pack_.load(*pack_bytes)) platform::exit_now(1);
    // Built only after the pack has loaded; every later method dereferences controls_.
    controls_ = std::make_unique<Controls>(pack_);

    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    // CS_DBLCLKS turns a quick second press into WM_LBUTTONDBLCLK, which handle_message treats
    // like a press.
    type.style = CS_DBLCLKS;
    type.lpfnWndProc = &LauncherWindow::procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = window_class;
    RegisterClassExW(&type);
    // A popup with a system menu and a minimize box: one taskbar button (an
    // application window), minimised and closed (Alt+F4) as a whole.
    window_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, window_class,
                              wide(platform::to_utf16(layout::window_title)), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0,
                              0, layout::window.width, layout::window.height, nullptr, nullptr, instance, this);
    if (!window_) return false;
    // The news panel is made as the table says, hidden, and is never given a page.
    const layout::Rect panel = face::control_named("Panel1")->place;
    news_panel_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, panel.x, panel.y, panel.width, panel.height, window_,
                                  nullptr, instance, nullptr);

    // The common controls' classes are registered first so the tooltip class exists; the tooltips
    // window is owned by the launcher window.
    INITCOMMONCONTROLSEX common{sizeof common, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&common);
    tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance,
                                nullptr);

    // A missing or refused font ends the process here, before anything is shown.
    register_interface_fonts();
    // This family is replaced by apply_language(0), which takes the face named by language 0's
    // entry 0.
    label_style_.family = label_family(platform::to_utf16(layout::stored_label_font.family));
    label_style_.pixel_size = layout::stored_label_font.pixel_size;
    label_style_.bold = layout::stored_label_font.bold;
    apply_language(0);

    // Sized before the first render, since render composes at scale_ and places the picture at the
    // window's current top-left.
    fit_to_monitor(dpi_of(window_), nullptr);
    place_tooltips();
    render();
    ShowWindow(window_, SW_SHOWNORMAL);
    // Made once the window is shown, with its progress hidden until a view asks for it.
    taskbar_ = std::make_unique<TaskbarProgress>(window_);
    taskbar_->set_progress_shown(false);
    start_run(false);
    return true;
}

LRESULT CALLBACK LauncherWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    // WM_NCCREATE is the first message carrying the creation parameter; storing the object here
    // lets later messages reach handle_message, and window_ is set because CreateWindowExW has not
    // returned yet. Messages that arrive before this find no pointer and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto *self = static_cast<LauncherWindow *>(reinterpret_cast<CREATESTRUCTW *>(l)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    auto *self = reinterpret_cast<LauncherWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle_message(message, w, l) : DefWindowProcW(window, message, w, l);
}

// Divides client pixels by scale_ and floors. At scale 1.5, client x 151 gives 100.67 and skin x
// 100; under capture, client x -1 gives -0.67 and floors to -1, where truncation would give 0, a
// pixel inside the skin.
layout::Point LauncherWindow::skin_point(LPARAM client_position) const {
    return {static_cast<int>(std::floor(GET_X_LPARAM(client_position) / scale_)),
            static_cast<int>(std::floor(GET_Y_LPARAM(client_position) / scale_))};
}

LRESULT LauncherWindow::handle_message(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_NCHITTEST:
        // Everything the window shows is its own: the system sees no caption
        // to move, and the body's drag follows the pointer here (a window
        // manager asked to move it may start late and lose the first steps).
        if (!IsWindowEnabled(window_)) return HTNOWHERE;
        return HTCLIENT;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command, so they are masked off; maximising and
        // resizing are swallowed because the skin has one fixed size.
        if ((w & 0xFFF0) == SC_MAXIMIZE || (w & 0xFFF0) == SC_SIZE) return 0;
        break;
    case WM_MOUSEMOVE: {
        // Screen coordinates from GetMessagePos are used because client coordinates shift as the
        // window moves; the new top-left is the pointer minus the offset taken at the press.
        if (dragging_) {
            const DWORD at = GetMessagePos();
            SetWindowPos(window_, nullptr, GET_X_LPARAM(at) - drag_offset_.x, GET_Y_LPARAM(at) - drag_offset_.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        // Mouse-leave tracking ends after each leave, so it is asked for again on every move.
        TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, window_, 0};
        TrackMouseEvent(&leave);
        hover(controls_->button_at(skin_point(l)));
        return 0;
    }
    case WM_MOUSELEAVE:
        // A leave during a drag does not clear the hover.
        if (!dragging_) hover(nullptr);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Capture is taken so the release reaches this window even when the pointer is outside it.
        SetCapture(window_);
        Control *button = controls_->button_at(skin_point(l));
        if (!button) {
            // The body and the lines on it drag the window.
            RECT place{};
            GetWindowRect(window_, &place);
            const DWORD at = GetMessagePos();
            // Offset of the pointer from the window's top-left: a pointer at (500,300) over a
            // window at (400,250) gives (100,50), kept for the whole drag.
            drag_offset_ = {GET_X_LPARAM(at) - place.left, GET_Y_LPARAM(at) - place.top};
            dragging_ = true;
        } else if (button->enabled) {
            pressed_ = button;
            Controls::press(*button);
            render();
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        // Both states are read and cleared at once, so the WM_CAPTURECHANGED that ReleaseCapture
        // sends finds nothing left to undo.
        const bool dragged = std::exchange(dragging_, false);
        Control *button = std::exchange(pressed_, nullptr);
        if (dragged || button) ReleaseCapture();
        if (!button) return 0;
        // Released over the button it was pressed on: a click.
        const bool inside = controls_->button_at(skin_point(l)) == button;
        // Read before release() is called on the button.
        const bool was_pressed = button->pressed;
        Controls::release(*button);
        // Released away from the button: it also loses its hover look.
        if (!inside) Controls::leave(*button);
        render();
        // The click runs after render, so the released look is on screen before an action that may
        // close the window or open a box.
        if (inside && was_pressed) click(*button);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // l is the window gaining capture; this window taking it again is no loss.
        if (reinterpret_cast<HWND>(l) == window_) return 0;
        // Any other window taking capture ends a drag and cancels a press without a click.
        dragging_ = false;
        if (pressed_) {
            Controls::release(*std::exchange(pressed_, nullptr));
            render();
        }
        return 0;
    case WM_KEYDOWN:
        // Return starts the game when Start is offered; Esc closes, as the close button does.
        if (w == VK_RETURN) {
            if (const Control &start = controls_->named("StartBtn"); start.enabled && start.visible) click(start);
            return 0;
        }
        if (w == VK_ESCAPE) {
            click(controls_->named("CloseBtn"));
            return 0;
        }
        break;
    case WM_TIMER:
        // Only the run timer polls the run.
        if (w == run_timer) show_run();
        return 0;
    case WM_DPICHANGED:
        // HIWORD of w is the new DPI and l the suggested rectangle; only its top-left is used,
        // since fit_to_monitor recomputes the size.
        fit_to_monitor(HIWORD(w), reinterpret_cast<const RECT *>(l));
        place_tooltips();
        render();
        return 0;
    case WM_CLOSE:
        // Alt+F4 and the taskbar's close close the launcher as the close button does.
        if (stop_for_close()) DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        // The poll stops before the window goes; PostQuitMessage ends the message loop.
        KillTimer(window_, run_timer);
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(window_, message, w, l);
}

void LauncherWindow::fit_to_monitor(UINT dpi, const RECT *suggested) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // Fallback work area of the skin's own size when the monitor cannot be asked.
    RECT work{0, 0, layout::window.width, layout::window.height};
    if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) work = monitor.rcWork;
    const int work_width = work.right - work.left, work_height = work.bottom - work.top;
    // The whole window at the monitor's scale, never larger than the screen
    // gives it: it keeps its shape and stays on screen.
    scale_ = std::min({dpi / 96.0, double(work_width) / layout::window.width, double(work_height) / layout::window.height});
    // At least 0.25, even if the window then overflows a tiny work area.
    scale_ = std::max(scale_, 0.25);
    const int width = static_cast<int>(std::lround(layout::window.width * scale_));
    const int height = static_cast<int>(std::lround(layout::window.height * scale_));
    // Centred in the work area unless a rectangle was suggested.
    int x = work.left + (work_width - width) / 2, y = work.top + (work_height - height) / 2;
    if (suggested) {
        // The suggested top-left is kept but clamped so the new size fits the work area; the max
        // keeps the range valid when the window is wider or taller than the area.
        x = std::clamp<int>(suggested->left, work.left, std::max<int>(work.left, work.right - width));
        y = std::clamp<int>(suggested->top, work.top, std::max<int>(work.top, work.bottom - height));
    }
    SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    record_line("dpi " + std::to_string(dpi) + " size " + std::to_string(width) + " " + std::to_string(height));
}

void LauncherWindow::render() {
    const Raster picture = controls_->compose(scale_, label_style_);
    RECT place{};
    GetWindowRect(window_, &place);
    BITMAPINFO info{};
    // A negative height makes the DIB top-down, so the raster's first row is the top row; 32 bits
    // per pixel, BGRA.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.width, -picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        // Copies width times height 4-byte pixels; with AC_SRC_ALPHA the layered window treats
        // them as premultiplied alpha.
        std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The window's current top-left is passed so the update repaints without moving it; the
        // picture's size becomes the window's size.
        POINT source{0, 0}, at{place.left, place.top};
        SIZE size{picture.width, picture.height};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(window_, screen, &at, &size, memory, &source, 0, &blend, ULW_ALPHA);
        SelectObject(memory, old);
    }
    // The bitmap is selected out before deletion, and both DCs are released even when the bitmap
    // could not be made.
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

void LauncherWindow::place_tooltips() {
    if (!tooltips_) return;
    UINT_PTR id = 0;
    for (const Control &control : controls_->all()) {
        // Ids count every control, tip or not, so each control keeps the same id across calls.
        ++id;
        // A negative index means the row has no tip.
        if (control.row->tooltip < 0) continue;
        const layout::Rect place = control.place();
        std::u16string text = face::message(strings_, control.row->tooltip);
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the common controls
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = id;
        // The skin rectangle scaled to client pixels, each edge rounded.
        tool.rect = {static_cast<LONG>(std::lround(place.x * scale_)), static_cast<LONG>(std::lround(place.y * scale_)),
                     static_cast<LONG>(std::lround((place.x + place.width) * scale_)),
                     static_cast<LONG>(std::lround((place.y + place.height) * scale_))};
        tool.lpszText = text.data() ? reinterpret_cast<wchar_t *>(text.data()) : nullptr;
        // Deleting before adding replaces the tool, so its text and rectangle follow the new
        // language and scale.
        SendMessageW(tooltips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void LauncherWindow::hover(Control *button) {
    // No redraw when the target is unchanged; the old button leaves before the new one enters.
    if (button == hovered_) return;
    if (hovered_) Controls::leave(*hovered_);
    hovered_ = button;
    if (hovered_) Controls::enter(*hovered_);
    render();
}

void LauncherWindow::click(const Control &button) {
    using Action = face::ControlAction;
    switch (button.row->action) {
    case Action::Close:
        if (stop_for_close()) DestroyWindow(window_);
        break;
    case Action::Minimize: ShowWindow(window_, SW_MINIMIZE); break;
    case Action::Start: start_game(); break;
    case Action::FullCheck:
        // Start and Full check are disabled and shown so before the new run; later snapshots
        // decide when they come back.
        Controls::set_enabled(controls_->named("StartBtn"), false);
        Controls::set_enabled(controls_->named("FullCheckBtn"), false);
        render();
        start_run(true);
        break;
    case Action::English:
    case Action::SecondLanguage:
        // A click on the language already shown only refreshes the tips and the picture.
        if (button.row->tag != language_base_) apply_language(button.row->tag);
        place_tooltips();
        render();
        break;
    default:
        // Other actions are links; an empty address opens nothing.
        if (const std::u16string address = face::link_address(button.row->action); !address.empty())
            ShellExecuteW(window_, L"open", wide(address), nullptr, nullptr, SW_SHOWNORMAL);
        break;
    }
}

void LauncherWindow::apply_language(int base) {
    language_base_ = base;
    strings_ = load_language_strings(base);
    // The label face comes from the language's entry 0, the same entry that
    // register_interface_fonts read.
    label_style_.family = label_family(face::label_face_of(face::message(strings_, 0)));
    // The run names the path; the language only says what is done with it.
    Control &status = controls_->named("lblStatus");
    // With a tag, the status is reworded in the new language from the stored argument; tag 0
    // leaves the caption as it is.
    if (status_tag_ != 0)
        status.caption = face::status_text_for_tag(status_tag_, status_argument_, strings_);
    controls_->apply_language_looks(pack_, base);
}

bool LauncherWindow::stop_for_close() {
    // An unfinished run needs the player's yes to close; on a no the window stays, otherwise the
    // run is cancelled and joined.
    if (worker_ && !worker_->finished() &&
        !platform::ask(face::message(strings_, face::update_running_question), platform::to_utf16(layout::window_title)))
        return false;
    release_worker();
    return true;
}

void LauncherWindow::start_game() {
    const std::string game = face::game_path();
    // When face::is_launcher holds for the path, nothing is started and the launcher just closes.
    if (!face::is_launcher(game) && !platform::start_detached(platform::executable_folder(), game, {})) {
        // A game that does not start must not look like one that did: the
        // launcher stays, and says why.
        const int cause = errno;
        platform::message_box(platform::to_utf16(game) + u"\n" + platform::to_utf16(std::strerror(cause)), u"Error",
                              platform::MsgIcon::Error);
        return;
    }
    // Posting WM_CLOSE sends the close through stop_for_close.
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

void LauncherWindow::start_run(bool full_check) {
    auto next = std::make_unique<engine::Run>(face::run_options(full_check));
    if (next->result().outcome == engine::Outcome::BadAddress) {
        // The player is told; the updater ends before any run.
        while (std::optional<engine::Notice> notice = next->take_notice()) face::show_notice(*notice, strings_);
        platform::exit_now(1);
    }
    // The new run is made and checked before the old one is cancelled and joined.
    release_worker();
    worker_ = std::move(next);
    run_ended_ = false;
    worker_->start();
    // Setting the same id replaces any earlier timer.
    SetTimer(window_, run_timer, run_timer_interval_ms, nullptr);
}

void LauncherWindow::release_worker() {
    if (!worker_) return;
    // The poll stops first so no tick reaches a run being torn down; cancel then wait joins its
    // thread.
    if (window_) KillTimer(window_, run_timer);
    worker_->cancel();
    worker_->wait();
    worker_.reset();
}

void LauncherWindow::show_run() {
    // A box is open: its loop calls here again, and the run waits for it anyway.
    if (!worker_ || showing_notice_ || run_ended_) return;
    // Read before the notice and the snapshot are taken, so a run that ends in between is handled
    // on the next tick with its last notice and snapshot shown.
    const bool finished = worker_->finished();
    std::optional<engine::Notice> notice = worker_->take_notice();
    show_snapshot(worker_->snapshot());
    if (notice) {
        showing_notice_ = true;
        face::show_notice(*notice, strings_);
        showing_notice_ = false;
        // Checked again because the box's message loop may have closed the window, which releases
        // the run.
        if (worker_) worker_->acknowledge();
        return;
    }
    if (!finished) return;
    // Later ticks return at once.
    run_ended_ = true;
    KillTimer(window_, run_timer);
    const engine::RunResult result = worker_->result();
    // The run's stored timestamp goes into the settings.
    stamped::settings.stored_timestamp = result.stored_timestamp;
    // The replacement waits for this process to end.
    if (result.outcome == engine::Outcome::SelfUpdateStarted) platform::application_terminate();
}

void LauncherWindow::show_snapshot(const engine::Snapshot &s) {
    // Only a run that has ended offers Start; the game is looked for then.
    const bool game_present = s.controls_enabled && platform::file_exists(face::game_path());
    const std::optional<face::WindowView> view = face::window_view(s, strings_, game_present);
    // With no view the window keeps what it shows.
    if (!view) return;
    status_argument_ = view->status_argument;
    status_tag_ = view->status_tag;
    controls_->named("lblStatus").caption = view->status;
    for (const char *line : {"downloadStatus", "speedStatus"}) controls_->named(line).visible = view->amounts_visible;
    controls_->named("downloadStatus").caption = view->amount;
    controls_->named("speedStatus").caption = view->speed;
    for (auto [name, bar] : {std::pair{"file_progress", view->file_bar}, std::pair{"total_progress", view->total_bar}}) {
        Control &control = controls_->named(name);
        control.position = bar.position;
        control.max = bar.max;
    }
    for (auto [name, enabled] : {std::pair{"StartBtn", view->start_enabled}, std::pair{"FullCheckBtn", view->full_check_enabled}}) {
        Control &button = controls_->named(name);
        // set_enabled is called only on a change, so an unchanged button keeps its current look.
        if (button.enabled != enabled) Controls::set_enabled(button, enabled);
        // The pointer already resting on a button just offered shows it hovered.
        if (enabled && hovered_ == &button) Controls::enter(button);
    }
    render();
    if (!taskbar_) return;
    // The taskbar is called only on a change; taskbar_done_ and taskbar_total_ start at -1, so the
    // first progress shown always sets the value.
    if (view->taskbar_progress != taskbar_normal_) {
        taskbar_normal_ = view->taskbar_progress;
        taskbar_->set_progress_shown(taskbar_normal_);
    }
    if (taskbar_normal_ && (view->total_bar.position != taskbar_done_ || view->total_bar.max != taskbar_total_)) {
        taskbar_done_ = view->total_bar.position;
        taskbar_total_ = view->total_bar.max;
        // Negative amounts are raised to 0 before the unsigned call.
        taskbar_->set_value(static_cast<std::uint64_t>(std::max<std::int64_t>(taskbar_done_, 0)),
                            static_cast<std::uint64_t>(std::max<std::int64_t>(taskbar_total_, 0)));
    }
}

}  // namespace win32
