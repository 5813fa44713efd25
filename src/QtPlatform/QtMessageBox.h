#pragma once
// Message boxes of the window: modal, without an owner, shown on the GUI thread
// while the thread that asked for one waits.
#include <exception>

class QString;

void install_qt_message_boxes();

// The width a box keeps so that a window manager's title bar shows `caption`
// whole: the caption's text and room for the bar's icon and buttons.
int caption_width(const QString &caption);

// The standard report of an error that reached the top of a handler or of the
// event loop.
void show_exception(const std::exception &error);
