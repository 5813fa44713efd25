#pragma once
// Whether windows with per-pixel alpha are blended with what lies below them.
// On X11 that takes a compositing manager, which owns the _NET_WM_CM_S<screen>
// selection while it runs; without one, a translucent pixel shows its colour
// over black.
bool translucency_available();
