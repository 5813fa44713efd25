// The console on Windows: Ctrl-C, Ctrl-Break and the console window closed
// come to a handler the system calls on a thread of its own.
#include "Console.h"

#include <windows.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::mutex stop_mutex;
std::function<void()> stop_run;
int stop_exit_code = 1;
bool stop_requested = false;

BOOL WINAPI on_console_event(DWORD event) {
    std::function<void()> stop;
    {
        std::lock_guard lock(stop_mutex);
        if (stop_requested) std::_Exit(stop_exit_code);
        stop_requested = true;
        stop = stop_run;
    }
    if (stop) stop();
    // The system ends the process once the handler returns from a close event:
    // the run gets a moment to stop at its next chunk and keep what resumes.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        std::this_thread::sleep_for(std::chrono::seconds(3));
    return TRUE;
}

}  // namespace

void prepare_output() { SetConsoleOutputCP(CP_UTF8); }

bool output_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

int output_columns() {
    CONSOLE_SCREEN_BUFFER_INFO console;
    if (output_is_terminal() && GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &console))
        return console.srWindow.Right - console.srWindow.Left + 1;
    return 80;
}

void on_stop_request(std::function<void()> stop, int exit_code) {
    {
        std::lock_guard lock(stop_mutex);
        stop_run = std::move(stop);
        stop_exit_code = exit_code;
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace platform
