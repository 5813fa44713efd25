#pragma once
// Whether windows with per-pixel alpha are blended with what lies below them.
// On X11 that takes a compositing manager, which owns the _NET_WM_CM_S<screen>
// selection while it runs; without one, a translucent pixel shows its colour
// over black.
class QWidget;

bool translucency_available();

// Has the compositor look at a window again once it is on the screen. xcompmgr
// judges a window whether to cast a shadow when the window manager sizes it,
// before it is mapped and before it knows the window has per-pixel alpha, and
// keeps that shadow until the size changes: under openbox the frame of a
// translucent window then sits on a dark rectangle. One pixel more and back
// makes it judge again, with the window as it is.
void refresh_compositor_view(QWidget &window);
