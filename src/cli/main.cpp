// launcher-cli: the update engine without a window. The working folder is the
// client folder; settings come from the executable's own resources.
#include "BoxLines.h"
#include "CliControls.h"
#include "Options.h"

#include "DownloaderThread.h"
#include "Messages.h"
#include "Settings.h"

#include "Platform/Application.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

enum ExitCode { exit_done = 0, exit_bad_settings = 1, exit_failed = 2, exit_self_update = 3, exit_interrupted = 130 };

// The one place where how a run ended becomes the program's exit code.
int exit_code(TDownloaderThread::Outcome outcome) {
    switch (outcome) {
    case TDownloaderThread::Outcome::UpToDate:
    case TDownloaderThread::Outcome::Updated: return exit_done;
    case TDownloaderThread::Outcome::BadAddress: return exit_bad_settings;
    case TDownloaderThread::Outcome::SelfUpdateStarted: return exit_self_update;
    case TDownloaderThread::Outcome::Cancelled: return exit_interrupted;
    default: return exit_failed;
    }
}

// Ctrl-C or a polite kill stops the run at its next chunk; the run then ends as
// it would after a failure, with nothing half-written under a file's name left
// unaccounted for. A second signal ends the program at once.
class StopOnSignals {
public:
    explicit StopOnSignals(TDownloaderThread &run) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        watcher_ = std::thread([&run, signals] {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0 || signal == 0) return;
            run.Terminate();
            sigwait(&signals, &signal);
            std::_Exit(exit_interrupted);
        });
        watcher_.detach();
    }

private:
    std::thread watcher_;
};

}  // namespace

int main(int argc, char **argv) {
    const auto options = parse_cli_options(argc, argv);
    if (const int *early_exit = std::get_if<int>(&options)) return *early_exit;
    const bool full_check = std::get<CliOptions>(options).full_check;
    CliTerminal terminal;
    show_boxes_as_lines(terminal);

    try {
        load_settings();
    } catch (const std::exception &error) {
        // With no settings the address check below ends the program.
        platform::message_box(platform::to_utf16(error.what()), u"Error", platform::MsgIcon::Error);
    }
    std::vector<std::u16string> strings = load_language_strings(0);

    CliLabel speed(terminal, CliLabel::Role::Speed);
    CliLabel amount(terminal, CliLabel::Role::Amount, &speed);
    CliLabel status(terminal, CliLabel::Role::Status);
    ValueProgressBar file_bar;
    CliTotalBar total_bar(terminal);
    ValueButton start_button, check_button;
    ITaskbar *taskbar = nullptr;

    DownloadSettings run_settings(settings.base_address, settings.run_custom,
                                  full_check ? false : settings.auto_run_flag, full_check, &status, &amount, &speed,
                                  &file_bar, &total_bar, &start_button, &check_button, &strings, false, false);

    TDownloaderThread run(true, run_settings, &taskbar, &settings.stored_timestamp);
    if (run.outcome() == TDownloaderThread::Outcome::BadAddress) return exit_code(run.outcome());
    StopOnSignals stop(run);
    run.Start();
    run.WaitFor();
    terminal.finish();
    if (run.outcome() == TDownloaderThread::Outcome::Cancelled) std::puts("Update interrupted.");
    return exit_code(run.outcome());
}
