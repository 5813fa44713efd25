/*
 * Tells whether the display can show translucent windows, and resizes a window by a pixel and
 * back. On X11 it asks whether some client owns the compositing manager selection of the default
 * screen; other Qt platforms count as composing.
 */
#include "Translucency.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace {

bool compositing_manager_runs(xcb_connection_t *connection, int screen) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    // xcb replies are allocated for the caller, who releases them with free.
    std::free(atom);
    // The atom exists only once some client has named it.
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

}  // namespace

bool translucency_available() {
    // Other platforms (Wayland, the offscreen one) always compose.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return false;
    xcb_connection_t *connection = x11->connection();
    Display *display = x11->display();
    if (!connection || !display) return false;
    return compositing_manager_runs(connection, DefaultScreen(display));
}

void refresh_compositor_view(QWidget &window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !translucency_available()) return;
    const QSize size = window.size();
    QPointer<QWidget> guarded(&window);
    // Grows the window by one pixel and restores the saved size on the next event-loop turn. The
    // QPointer skips the restore if the window is gone by then.
    window.resize(size.width() + 1, size.height());
    QTimer::singleShot(0, &window, [guarded, size] {
        if (guarded) guarded->resize(size);
    });
}
