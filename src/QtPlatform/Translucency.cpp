#include "Translucency.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool compositing_manager_runs(xcb_connection_t *connection, int screen) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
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

bool on_x11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

bool translucency_available() {
    // Other platforms (Wayland, the offscreen one) always compose.
    if (!on_x11()) return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return false;
    xcb_connection_t *connection = x11->connection();
    Display *display = x11->display();
    if (!connection || !display) return false;
    return compositing_manager_runs(connection, DefaultScreen(display));
}

void set_window_shape(QWidget &window, const QRegion &shape, bool translucent) {
    auto *x11 = on_x11() ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!translucent || !x11 || !x11->connection()) {
        window.setMask(shape);
        return;
    }
    window.clearMask();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &r : shape)
        rectangles.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                              static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
    xcb_shape_rectangles(x11->connection(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_YX_BANDED,
                         static_cast<xcb_window_t>(window.winId()), 0, 0, static_cast<std::uint32_t>(rectangles.size()),
                         rectangles.data());
    xcb_flush(x11->connection());
}
