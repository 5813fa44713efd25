#pragma once
// How the engine ends the application: the front end decides what "terminate"
// and "close at once" mean for it.
#include <functional>

namespace platform {
// Asks the application to end normally once its event loop has finished.
void application_terminate();
void set_terminate_handler(std::function<void()> handler);
// Ends the application at once with `code`, as the close button does.
[[noreturn]] void application_exit_now(int code);
void set_exit_now_handler(std::function<void(int)> handler);
}  // namespace platform
