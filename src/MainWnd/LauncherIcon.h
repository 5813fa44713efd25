#pragma once
// The launcher's icon, drawn in the usual sizes and bundled as ICON:<size>.
#include <QIcon>

// Every bundled size; an empty icon when the bundle holds none.
QIcon launcher_window_icon();

// Copies each bundled size into the user's icon theme folder, where the
// desktop entry finds the icon by name. Sizes already in place are rewritten,
// so a new launcher brings its new icon along.
void install_launcher_icons();
