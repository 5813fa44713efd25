#include "Console.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace platform {

void prepare_output() { ::signal(SIGPIPE, SIG_IGN); }

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

int output_columns() {
    winsize size{};
    if (::isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void on_stop_request(std::function<void()> stop, int exit_code) {
    // Blocked here, the signals wait for the watcher: threads started later
    // inherit the mask, so none of them is interrupted by one.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([stop = std::move(stop), signals, exit_code] {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0 || signal == 0) return;
        stop();
        sigwait(&signals, &signal);
        std::_Exit(exit_code);
    }).detach();
}

}  // namespace platform
