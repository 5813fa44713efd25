#pragma once
// Whether windows with per-pixel alpha are blended with what lies below them,
// and how such a window is given its shape.
#include <QRegion>

class QWidget;

// On X11 blending takes a compositing manager, which owns the
// _NET_WM_CM_S<screen> selection while it runs; without one, a translucent
// pixel shows its colour over black.
bool translucency_available();

// Makes `shape` the part of the top-level `window` that takes the pointer and
// that is drawn at all. A window drawn with per-pixel alpha on X11 keeps its
// drawn rectangle whole and is given `shape` for the pointer alone: a
// reparenting window manager copies a drawn shape onto its frame, and some
// compositors then show the frame's unpainted pixels, black, around the
// outline (openbox under xcompmgr).
void set_window_shape(QWidget &window, const QRegion &shape, bool translucent);
