/*
 * Runs a private X desktop for GUI tests and puts the real launcher on it. Desktop starts Xvfb on
 * a display it picks itself, then openbox, tint2 and xcompmgr as asked, each only while nothing
 * has failed yet, and reads pixels from the framebuffer file Xvfb keeps. LauncherOnDesktop
 * publishes a small game tree with packsmith, serves it through a TestServer or a trickling
 * FaultProxy, copies and stamps the launcher into a client folder and starts it on that display.
 * Its windows are found by walking the whole window tree and matching _NET_WM_PID, and its skin
 * pictures are read from the launcher's own resource bundle. A LauncherOnDesktop keeps a reference
 * to its Desktop and uses its connection, so the Desktop must outlive it.
 */
#include "Desktop.h"

#include "Skin/PngPack.h"

#include "Platform/ResourceBundle.h"

#include <endian.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every reply of xcb is a malloc'ed block for the caller to free.
template <typename Reply> struct Owned {
    // The reply, or null when the request failed; operator bool reports which.
    Reply *reply;
    explicit Owned(Reply *r) : reply(r) {}
    ~Owned() { std::free(reply); }
    // Copying is deleted so that each reply is freed exactly once.
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    Reply *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// Interns the name with only_if_exists set to 0, so an unknown name becomes a new atom. If the
// reply fails, XCB_ATOM_NONE is returned and later property lookups simply find nothing.
xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    Owned reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first 32-bit value of a window's property, if it has one.
std::optional<std::uint32_t> cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type) {
    // Asks for one 32-bit unit (offset 0, length 1) of the given type. A property of another type
    // or format yields no value.
    Owned reply(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1),
                                       nullptr));
    // Fewer than 4 bytes means the property is missing or empty.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.reply) < 4) return std::nullopt;
    return *static_cast<std::uint32_t *>(xcb_get_property_value(reply.reply));
}

// Breadth-first walk in which found grows while it is being read. An index is used because
// inserting would invalidate iterators. A window that vanishes mid-walk gives no tree reply and is
// skipped, but it stays in the result.
std::vector<xcb_window_t> all_windows(xcb_connection_t *connection, xcb_window_t top) {
    std::vector<xcb_window_t> found{top};
    for (std::size_t i = 0; i < found.size(); ++i) {
        Owned tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, found[i]), nullptr));
        if (!tree) continue;
        const xcb_window_t *children = xcb_query_tree_children(tree.reply);
        found.insert(found.end(), children, children + xcb_query_tree_children_length(tree.reply));
    }
    return found;
}

// Searches the PATH folders in order for an executable called name and returns its path, or an
// empty string when none matches. An unset PATH falls back to /usr/bin:/bin.
std::string find_program(const char *name) {
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // The <= also checks a trailing empty entry. For "/a:" (size 3), the second pass has start 3
    // and an empty folder, so the bare name is tried relative to the working folder.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

}  // namespace

// Checks the condition before the deadline, so a condition that is already true succeeds even with
// zero patience. Otherwise it polls every 5 ms and gives up on the first failed check after the
// deadline.
bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// True only when CI is exactly "true"; any other value or an unset variable gives false.
bool desktop_required() {
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Every missing tool is gathered into one comma-separated failure_ message before anything starts.
// After that, each step runs only while failure_ is empty: server, window manager, panel,
// compositor.
Desktop::Desktop(DesktopOptions options) {
    std::vector<const char *> tools = {"Xvfb", "xdotool"};
    if (options.window_manager) tools.push_back("openbox");
    if (options.compositor) tools.push_back("xcompmgr");
    if (options.panel) tools.push_back("tint2");
    for (const char *tool : tools)
        if (find_program(tool).empty()) failure_ += std::string(failure_.empty() ? "" : ", ") + tool + " is not installed";
    if (!failure_.empty() || !start_server()) return;

    if (options.window_manager) {
        window_manager_ = start({"openbox", "--sm-disable"});
        // A running window manager names itself on the root window.
        if (!wait_for_owner("_NET_SUPPORTING_WM_CHECK", false)) failure_ = "openbox did not start";
    }
    if (options.panel && failure_.empty() && !start_panel()) failure_ = "tint2 did not start: " + panel_after_failure_;
    if (options.compositor && failure_.empty()) {
        // The -c flag is passed only when shadows are asked for.
        compositor_ = options.shadows ? start({"xcompmgr", "-c"}) : start({"xcompmgr"});
        // The compositor is taken as running once the screen-0 compositing selection has an owner.
        if (!wait_for_owner("_NET_WM_CM_S0", true)) failure_ = "xcompmgr did not start";
    }
}

// Writes a tint2 configuration into the scratch folder and starts tint2 with it. Returns true once
// a visible tint2 window exists while the process still runs.
bool Desktop::start_panel() {
    // A taskbar alone, its buttons of a known size from the left, so that a
    // test knows where a window's entry is.
    const auto config = scratch_ / "tint2rc";
    write_file(config,
               "panel_items = T\n"
               "panel_position = bottom left horizontal\n"
               "panel_size = 100% 30\n"
               "panel_margin = 0 0\n"
               "panel_padding = 0 0 0\n"
               "panel_dock = 0\n"
               "wm_menu = 0\n"
               "strut_policy = follow_size\n"
               "taskbar_mode = single_desktop\n"
               "taskbar_padding = 0 0 0\n"
               "task_text = 1\n"
               "task_icon = 1\n"
               "task_maximum_size = 200 30\n"
               "task_padding = 2 2 4\n"
               "mouse_left = toggle_iconify\n");
    // On a loaded machine tint2 now and then ends or never maps its panel; a
    // fresh start then does, so one bad start does not cost the test.
    const auto log = scratch_ / "tint2.log";
    // Up to three starts. Each waits up to 20 s for the process to end or for xdotool to find a
    // visible window of class tint2. Success also needs the process to be alive afterwards, so a
    // panel that showed and then died still counts as a failure.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        panel_ = start({"tint2", "-c", config.string()});
        if (eventually([&] { return !panel_->running() || run({"xdotool", "search", "--onlyvisible", "--class", "tint2"}) == 0; },
                       20s) &&
            panel_->running())
            return true;
        // The reason plus every line of tint2.log (the output file that start() names after
        // argv[0]) becomes panel_after_failure_. The constructor copies it into failure_ after the
        // last attempt.
        panel_after_failure_ = panel_->running() ? "still running without a visible panel"
                                                 : "ended with status " + std::to_string(panel_->wait());
        std::ifstream text(log);
        std::string line;
        while (std::getline(text, line)) panel_after_failure_ += "; " + line;
        panel_.reset();
    }
    return false;
}

// Tears down in reverse order of starting: the X clients first, then this object's own connection,
// and Xvfb last, so none of them loses its display while still running.
Desktop::~Desktop() {
    compositor_.reset();
    panel_.reset();
    window_manager_.reset();
    if (connection_) xcb_disconnect(connection_);
    server_.reset();
}

// -fbdir makes Xvfb keep screen 0 as the file Xvfb_screen0 in the scratch folder, which screen()
// reads. Its log goes to xvfb.log.
bool Desktop::start_server() {
    ChildOptions options;
    options.capture_stdout = true;
    options.error_file = (scratch_ / "xvfb.log").string();
    // -displayfd: the server picks a free display and writes its number.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-nocursor",
                                 "-fbdir", scratch_.path().string()},
        options);
    try {
        // Waits up to 20 s for the display number on the captured stdout. stoi throws on an empty
        // or non-numeric line, and each such error becomes failure_.
        display_number_ = std::stoi(server_->read_line(std::chrono::seconds(20)));
    } catch (const std::exception &error) {
        failure_ = std::string("Xvfb did not start: ") + error.what();
        return false;
    }
    int screen_number = 0;
    // xcb_connect returns a connection object even when it fails, so failure is tested with
    // xcb_connection_has_error rather than against null.
    connection_ = xcb_connect(display().c_str(), &screen_number);
    if (xcb_connection_has_error(connection_)) {
        failure_ = "cannot connect to Xvfb on " + display();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps the iterator to the screen number named by the display string; that number is 0 for a
    // plain ":N".
    for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    return true;
}

// Each tool gets the scratch folder as HOME, with its XDG config and cache folders inside it. Its
// output goes to "<program>.log" in scratch.
std::unique_ptr<ChildProcess> Desktop::start(const std::vector<std::string> &argv) {
    ChildOptions options;
    options.environment = {"DISPLAY=" + display(), "HOME=" + scratch_.path().string(),
                           "XDG_CONFIG_HOME=" + (scratch_ / "config").string(),
                           "XDG_CACHE_HOME=" + (scratch_ / "cache").string()};
    options.output_file = (scratch_ / (argv[0] + ".log")).string();
    return std::make_unique<ChildProcess>(argv, options);
}

// is_selection chooses the test. True checks for a selection owner, as for the compositor. False
// checks for a WINDOW property on the root, as for the window manager. Either check is retried for
// up to 10 s.
bool Desktop::wait_for_owner(const char *name, bool is_selection) {
    const xcb_atom_t what = atom(connection_, name);
    return eventually(
        [&] {
            if (is_selection) {
                Owned owner(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, what), nullptr));
                return owner && owner->owner != XCB_WINDOW_NONE;
            }
            return cardinal(connection_, root_, what, XCB_ATOM_WINDOW).has_value();
        },
        10s);
}

// Runs the program to completion with only DISPLAY set and returns its exit status.
int Desktop::run(const std::vector<std::string> &argv) {
    ChildOptions options;
    options.environment = {"DISPLAY=" + display()};
    return run_program(argv, options);
}

// Compares against the pointer position the server reports on the root. Returns false if xdotool
// fails or the pointer never reaches the target.
bool Desktop::move_pointer(QPoint to) {
    auto pointer = [this] {
        Owned at(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
        return at ? QPoint(at->root_x, at->root_y) : QPoint(-1, -1);
    };
    // xdotool's own --sync waits for a move that never comes when the pointer
    // is there already.
    if (pointer() == to) return true;
    return run({"xdotool", "mousemove", std::to_string(to.x()), std::to_string(to.y())}) == 0 &&
           eventually([&] { return pointer() == to; });
}

void Desktop::set_root_colour(QRgb colour) {
    // Example: 0xFF336699 becomes 0x336699, so the alpha byte never reaches the pixel value.
    const std::uint32_t pixel = colour & 0xFFFFFFu;  // the default visual is 24-bit TrueColor
    xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXEL, &pixel);
    // A width and height of 0 mean up to the window's edges, so the whole root repaints in its new
    // background.
    xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
    // A compositor paints the desktop from the root's background picture, as
    // wallpaper setters publish it, not from the root window's colour.
    const xcb_pixmap_t wallpaper = xcb_generate_id(connection_);
    // A 1×1, depth-24 pixmap filled with the same pixel. It is left alive because the
    // _XROOTPMAP_ID property below names it.
    xcb_create_pixmap(connection_, 24, wallpaper, root_, 1, 1);
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, wallpaper, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t all{0, 0, 1, 1};
    xcb_poly_fill_rectangle(connection_, wallpaper, gc, 1, &all);
    xcb_free_gc(connection_, gc);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom(connection_, "_XROOTPMAP_ID"),
                        XCB_ATOM_PIXMAP, 32, 1, &wallpaper);
    // A round trip: the server has drawn the new colour before it answers.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Reads the XWD-style header as 25 big-endian 32-bit words. Word 0 is the header size, 4 and 5 the
// width and height, 11 the bits per pixel, 12 the bytes per line and 19 the number of colour
// entries. Pixel rows start after the header and 12 bytes per colour entry.
QImage Desktop::screen(const QRect &area) {
    // The framebuffer itself, which Xvfb keeps in a file: what a compositor
    // put on the screen. Reading the root window would give the server's own
    // picture of the window tree instead.
    std::ifstream file(scratch_ / "Xvfb_screen0", std::ios::binary);
    std::uint32_t header[25] = {};
    if (!file.read(reinterpret_cast<char *>(header), sizeof header)) return {};
    for (std::uint32_t &field : header) field = be32toh(field);
    const std::uint32_t header_size = header[0], width = header[4], height = header[5], bits = header[11],
                        line = header[12], colours = header[19];
    // Anything but 32 bits per pixel, or an area not wholly on the screen, gives a null image.
    if (bits != 32 || !QRect(0, 0, int(width), int(height)).contains(area)) return {};
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        // Example: header size H, no colour entries, a line of 5120 bytes (1280 pixels). Row 0 of
        // an area at (10, 20) starts at H + 20*5120 + 40.
        file.seekg(std::streamoff(header_size) + std::streamoff(colours) * 12 + std::streamoff(area.y() + y) * line +
                   std::streamoff(area.x()) * 4);
        // Depth 24 in 32 bits a pixel, least significant byte first: QImage's RGB32 here.
        if (!file.read(reinterpret_cast<char *>(image.scanLine(y)), std::streamsize(area.width()) * 4)) return {};
    }
    return image;
}

// Grabs the server so that no other client can move or resize the window between the position
// query, the geometry query and the framebuffer read. It is ungrabbed and flushed before
// returning. If either reply fails, at is left unchanged and the image is null.
QImage Desktop::capture(xcb_window_t window, QPoint &at) {
    xcb_grab_server(connection_);
    Owned place(xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0),
                                                nullptr));
    Owned geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    QImage image;
    if (place && geometry) {
        at = QPoint(place->dst_x, place->dst_y);
        image = screen(QRect(at, QSize(geometry->width, geometry->height)));
    }
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    return image;
}

// The length is counted in 4-byte units, so at most 1024 windows are read. The reply's byte length
// divided by 4 gives the number of windows.
std::vector<xcb_window_t> Desktop::client_list() {
    const xcb_atom_t list = atom(connection_, "_NET_CLIENT_LIST");
    Owned reply(xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, root_, list, XCB_ATOM_WINDOW, 0, 1024),
                                       nullptr));
    if (!reply || reply->format != 32) return {};
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.reply));
    return {windows, windows + xcb_get_property_value_length(reply.reply) / 4};
}

// WM_STATE's property type is the WM_STATE atom itself, so it is passed as both. The first value
// is the ICCCM state, for example 1 for normal and 3 for iconic.
std::optional<std::uint32_t> Desktop::wm_state(xcb_window_t window) {
    const xcb_atom_t state = atom(connection_, "WM_STATE");
    return cardinal(connection_, window, state, state);
}

// Viewable means the window is mapped and so are all its ancestors; a failed query gives false.
bool Desktop::viewable(xcb_window_t window) {
    Owned attributes(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The variable, when set and non-empty, holds the path of the Windows launcher that the
// constructor copies.
bool windows_launcher() {
    const char *exe = std::getenv("LAUNCHER_WINDOW_UNDER_WINE");
    return exe && *exe;
}

LauncherOnDesktop::LauncherOnDesktop(Desktop &desktop, LauncherOptions launcher_options) : desktop_(desktop) {
    write_file(work_ / "source/readme.txt", "Brindlefen\n");
    write_file(work_ / "source/Data/Textures.pak", random_bytes(200000, 11));
    // Slowly, files after files: the bars and the taskbar move in steps.
    if (launcher_options.slow_download)
        for (int i = 1; i <= 8; ++i)
            write_file(work_ / ("source/Data/Maps/Map" + std::to_string(i) + ".pak"), random_bytes(40000, 20 + i));
    if (run_program({PACKSMITH_PATH, "publish", (work_ / "source").string(), (work_ / "tree").string()}) != 0)
        throw std::runtime_error("packsmith publish failed");
    std::string base_url;
    if (launcher_options.slow_download) {
        slow_server_ = std::make_unique<FaultProxy>(work_ / "tree");
        Fault trickle;
        trickle.kind = FaultKind::Trickle;
        trickle.object = "Data\\Textures.pak";
        slow_server_->inject(trickle);
        base_url = slow_server_->base_url();
    } else {
        server_ = std::make_unique<TestServer>(work_ / "tree");
        base_url = server_->base_url();
    }

    const auto client = work_ / "client";
    std::filesystem::create_directories(client);
    program_ = (client / (windows_launcher() ? "Launcher.exe" : "Launcher")).string();
    std::filesystem::copy_file(windows_launcher() ? std::getenv("LAUNCHER_WINDOW_UNDER_WINE") : LAUNCHER_PATH, program_);
    // Without reachable_server, the launcher is stamped with loopback port 9 instead of the test
    // server's address.
    const std::string address = launcher_options.reachable_server ? base_url : "http://127.0.0.1:9/";
    std::vector<std::string> stamp{PACKSMITH_PATH, "stamp", program_, "--base-address", address};
    // A shortcut_name whose first character is not zero adds the shortcut name and turns shortcut
    // skipping off.
    if (*launcher_options.shortcut_name)
        stamp.insert(stamp.end(), {"--shortcut-name", launcher_options.shortcut_name, "--skip-shortcut", "0"});
    if (run_program(stamp) != 0) throw std::runtime_error("packsmith stamp failed");
    // The program the stamped default starts: it notes the folder it was started in.
    if (launcher_options.game) {
        if (windows_launcher()) {
            std::filesystem::copy_file(windows_test_program("stand_in_game.exe"), client / "Brindlefen.exe");
        } else {
            // The script writes its working folder to game-started relative to that folder, so the
            // file lands where the game was started; ButtonsTest reads it there.
            write_file(client / "Brindlefen.exe", "#!/bin/sh\npwd > game-started\n");
            std::filesystem::permissions(client / "Brindlefen.exe", std::filesystem::perms::owner_exec,
                                         std::filesystem::perm_options::add);
        }
    }
    if (launcher_options.folder_held) {
        // Only a Windows program's lock is seen by a Windows program under Wine.
        if (windows_launcher()) {
            windows_holder_ = std::make_unique<WindowsFileHolder>("lock", client / ".update.lock");
        } else {
            // The exclusive flock lasts until release_folder closes the descriptor. O_CLOEXEC
            // keeps the descriptor out of child processes such as the launcher.
            folder_lock_ = ::open((client / ".update.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (folder_lock_ < 0 || ::flock(folder_lock_, LOCK_EX) != 0) throw std::runtime_error("cannot hold the folder");
        }
    }
    // Kept because start() uses it again on every start_again().
    started_elsewhere_ = launcher_options.started_elsewhere;
    start();
}

// Starts or restarts the launcher process. The D-Bus address points at a socket path that does not
// exist, so the launcher gets no session bus.
void LauncherOnDesktop::start() {
    ChildOptions options;
    // An empty platform lets the launcher choose, as it does for a player.
    options.environment = {"DISPLAY=" + desktop_.display(), "QT_QPA_PLATFORM=", "HOME=" + work_.path().string(),
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
                           "XDG_RUNTIME_DIR=" + work_.path().string()};
    // Under AddressSanitizer, libxkbcommon-x11 (uninstrumented, reached only on a
    // real X server) hands strndup a bounded buffer without a terminating zero,
    // which strict string checks take for an overflow: leave those out for it.
    if (const char *asan = std::getenv("ASAN_OPTIONS"))
        options.environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":strict_string_checks=0");
    std::vector<std::string> command{program_};
    // The Wine branch replaces the whole environment, so the ASAN and D-Bus settings above do not
    // apply to it. It adds the path where the window record is written.
    if (windows_launcher()) {
        // Wine's own prefix (WINEPREFIX, from scripts/test windows) keeps its
        // HOME; no Linux menu or desktop entries are written.
        options.environment = {"DISPLAY=" + desktop_.display(), "WINEDEBUG=-all",
                               "WINEDLLOVERRIDES=winemenubuilder.exe=d",
                               "LAUNCHER_WINDOW_RECORD=" + windows_path(work_ / "window-record")};
        command.insert(command.begin(), wine_program());
    }
    // With started_elsewhere, the process starts in the work folder rather than in the client
    // folder.
    options.working_folder = started_elsewhere_ ? work_.path().string() : client().string();
    options.output_file = (work_ / "launcher.log").string();
    // Cleared so that the next wait_for_window picks a window of the new process, not one left
    // over from before.
    window_ = 0;
    launcher_ = std::make_unique<ChildProcess>(command, options);
}

void LauncherOnDesktop::start_again() { start(); }

// The lines of the window-record file, or nothing when the file does not exist.
std::vector<std::string> LauncherOnDesktop::recorded() const {
    std::ifstream file(work_ / "window-record");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The launcher is stopped before the folder lock is released.
LauncherOnDesktop::~LauncherOnDesktop() {
    launcher_.reset();
    release_folder();
}

// Can be called more than once: the descriptor is set to -1 after closing.
void LauncherOnDesktop::release_folder() {
    if (folder_lock_ >= 0) ::close(folder_lock_);
    folder_lock_ = -1;
    if (windows_holder_) windows_holder_->let_go();
}

// Keeps every viewable window under the root whose _NET_WM_PID equals the launcher's pid. A window
// without that property gives nullopt, which never compares equal.
std::vector<xcb_window_t> LauncherOnDesktop::windows() const {
    xcb_connection_t *connection = desktop_.connection();
    const xcb_atom_t pid_atom = atom(connection, "_NET_WM_PID");
    std::vector<xcb_window_t> found;
    for (xcb_window_t window : all_windows(connection, desktop_.root()))
        if (cardinal(connection, window, pid_atom, XCB_ATOM_CARDINAL) == std::uint32_t(launcher_->pid()) &&
            desktop_.viewable(window))
            found.push_back(window);
    return found;
}

// Takes the window with the largest area. For example, a 400×300 window (120000) beats a 200×100
// box (20000). Returns false if no visible window appears within patience.
bool LauncherOnDesktop::wait_for_window(std::chrono::seconds patience) {
    return eventually(
        [&] {
            // The launcher's window, not a box it may show at once: the largest.
            std::uint32_t largest = 0;
            for (xcb_window_t window : windows()) {
                Owned geometry(xcb_get_geometry_reply(desktop_.connection(),
                                                      xcb_get_geometry(desktop_.connection(), window), nullptr));
                const std::uint32_t area = geometry ? std::uint32_t(geometry->width) * geometry->height : 0;
                if (area > largest) {
                    largest = area;
                    window_ = window;
                }
            }
            return largest > 0;
        },
        patience);
}

// The update counts as ended once data.dat exists in the client folder.
bool LauncherOnDesktop::update_ended() const { return std::filesystem::exists(work_ / "client/data.dat"); }

// nullopt while the launcher is still running after patience; otherwise its exit status.
std::optional<int> LauncherOnDesktop::ended(std::chrono::seconds patience) {
    if (!eventually([&] { return !launcher_->running(); }, patience)) return std::nullopt;
    return launcher_->wait();
}

// Returns (-1, -1) when the translation fails.
QPoint LauncherOnDesktop::position(xcb_window_t window) const {
    xcb_connection_t *connection = desktop_.connection();
    Owned at(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, desktop_.root(), 0, 0), nullptr));
    return at ? QPoint(at->dst_x, at->dst_y) : QPoint(-1, -1);
}

// Returns 0 when the geometry query fails.
int LauncherOnDesktop::depth(xcb_window_t window) const {
    Owned geometry(xcb_get_geometry_reply(desktop_.connection(), xcb_get_geometry(desktop_.connection(), window), nullptr));
    return geometry ? geometry->depth : 0;
}

// Id -1 selects the backdrop picture in the pack.
QImage LauncherOnDesktop::backdrop() const { return skin_image(-1); }

// Reads the launcher binary's bundle on each call. The pack is RCDATA resource 1, and a missing
// resource, an unreadable pack or an unknown id gives a null image.
QImage LauncherOnDesktop::skin_image(int id) const {
    const platform::ResourceMap resources = platform::read_bundle(program_);
    auto pack_bytes = resources.find({platform::rcdata_resource, 1});
    if (pack_bytes == resources.end()) return {};
    TPngPack pack;
    if (!pack.LoadFromBytes(pack_bytes->second) || !pack.HasImage(id)) return {};
    QImage image;
    pack.GetImage(id, image);
    // Converted to ARGB32 so that per-pixel alpha can be read, as unlike() in ButtonsTest does.
    return image.convertToFormat(QImage::Format_ARGB32);
}
