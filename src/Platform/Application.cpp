/*
 * Keeps two replaceable end-of-application handlers behind one mutex. Each call copies its handler
 * under the lock and runs it outside, so a handler may set a new handler without deadlock.
 */
#include "Application.h"

#include "Process.h"

#include <mutex>

namespace platform {

namespace {
std::mutex handlers_mutex;
std::function<void()> terminate_handler;
std::function<void(int)> exit_now_handler;
}  // namespace

void application_terminate() {
    std::function<void()> handler;
    {
        std::lock_guard lock(handlers_mutex);
        handler = terminate_handler;
    }
    if (handler) handler();
}

void set_terminate_handler(std::function<void()> handler) {
    std::lock_guard lock(handlers_mutex);
    terminate_handler = std::move(handler);
}

void application_exit_now(int code) {
    std::function<void(int)> handler;
    {
        std::lock_guard lock(handlers_mutex);
        handler = exit_now_handler;
    }
    if (handler) handler(code);
    // exit_now is called after the handler in every case, with the same code.
    exit_now(code);
}

void set_exit_now_handler(std::function<void(int)> handler) {
    std::lock_guard lock(handlers_mutex);
    exit_now_handler = std::move(handler);
}

}  // namespace platform
