/*
 * Drives the launcher window from tests. wait_until pumps Qt events while polling a condition, and
 * drag_window feeds synthetic mouse events to the window's native handle. WindowTest publishes a
 * small client tree with packsmith, serves it, and gives the client folder an executable game
 * script. create_windows then installs a bundle whose settings point at that server and builds the
 * forms. Teardown destroys the forms before releasing the bundle.
 */
#include "WindowFixture.h"

#include <sys/stat.h>

#include "ChildProcess.h"

#include "Platform/Utf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>

// The condition is checked before any event processing, so one that already holds returns at once.
// Otherwise each round processes events for up to 20 ms and then sleeps 2 ms.
bool wait_until(const std::function<bool()> &condition, std::chrono::seconds patience) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > std::chrono::milliseconds(patience).count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

namespace {
void send_mouse(QWidget &window, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, window.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    // Sent to the top-level QWindow rather than the widget, so Qt routes it the way it routes
    // window-system input.
    QCoreApplication::sendEvent(window.window()->windowHandle(), &event);
}
}  // namespace

void drag_window(QWidget &widget, QPoint from, QPoint by) {
    QWidget &window = *widget.window();
    const QPoint start = widget.mapToGlobal(from);
    send_mouse(window, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send_mouse(window, QEvent::MouseMove, start + by / 2, Qt::NoButton, Qt::LeftButton);
    send_mouse(window, QEvent::MouseMove, start + by, Qt::NoButton, Qt::LeftButton);
    send_mouse(window, QEvent::MouseButtonRelease, start + by, Qt::LeftButton, Qt::NoButton);
}

WindowTest::WindowTest() {
    const auto source = work / "source";
    for (const auto &[path, content] : published_files()) write_file(source / path, content);
    const auto tree = work / "tree";
    if (run_program({PACKSMITH_PATH, "publish", source.string(), tree.string()}) != 0)
        throw std::runtime_error("packsmith publish failed");
    server = std::make_unique<TestServer>(tree);
    // The game Start runs is the player's, not the server's: it is not listed.
    write_file(client / game_name, "#!/bin/sh\nexit 0\n");
    ::chmod((client / game_name).c_str(), 0755);
}

WindowTest::~WindowTest() {
    DestroyForms();
    bundle.reset();
}

std::map<std::string, std::string> WindowTest::published_files() {
    return {
        {"Data/Textures.pak", random_bytes(300000, 7)},
        {"Data/Sound Effects/ambient.wav", random_bytes(40000, 8)},
        {"readme.txt", "Brindlefen\n"},
    };
}

void WindowTest::create_windows(BundleOptions options) {
    options.settings[1] = platform::to_utf16(server->base_url());
    bundle.reset();  // its end points the resources back at the test program
    // The old bundle must die first. If the new bundle were built while the old one lived, the old
    // destructor would clear the resource source the new one had just set.
    bundle = std::make_unique<InstalledBundle>(options);
    CreateForms();
}

bool WindowTest::run_finished() {
    // The second wait runs only after the first succeeds, so MainFormFG is known to be set when it
    // is dereferenced.
    return wait_until([] { return MainFormFG && MainFormFG->worker && MainFormFG->worker->finished(); }) &&
           wait_until([] { return MainFormFG->FullCheckBtn->Enabled(); });
}

int WindowTest::list_requests() const {
    int count = 0;
    for (const std::string &line : server->log_lines())
        if (line.rfind("GET /files.xml", 0) == 0) ++count;
    return count;
}
