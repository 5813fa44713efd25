#pragma once
// Message boxes of the window: modal, without an owner, shown on the GUI thread
// while the thread that asked for one waits.
#include <exception>

void install_qt_message_boxes();

// The standard report of an error that reached the top of a handler or of the
// event loop.
void show_exception(const std::exception &error);
