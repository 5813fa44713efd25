// launcher-cli: the update engine without a window. The working folder is the
// client folder; settings come from the executable's own resources.
#include "CliControls.h"
#include "Options.h"

#include "DownloaderThread.h"
#include "Messages.h"
#include "Settings.h"

#include "Platform/Application.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <cstdio>
#include <cstring>

namespace {

enum ExitCode { exit_done = 0, exit_failed = 2, exit_self_update = 3 };

}  // namespace

int main(int argc, char **argv) {
    const auto options = parse_cli_options(argc, argv);
    if (const int *early_exit = std::get_if<int>(&options)) return *early_exit;
    const bool full_check = std::get<CliOptions>(options).full_check;

    // The window's close-at-once (exit 0 after a failed download phase) is a failed run here.
    platform::set_exit_now_handler([](int code) { platform::exit_now(code == 0 ? exit_failed : code); });

    try {
        load_settings();
    } catch (const std::exception &error) {
        // With no settings the address check below ends the program.
        platform::message_box(platform::to_utf16(error.what()), u"Error", platform::MsgIcon::Error);
    }
    std::vector<std::u16string> strings = load_language_strings(0);

    CliTerminal terminal;
    CliLabel speed(terminal, CliLabel::Role::Speed);
    CliLabel amount(terminal, CliLabel::Role::Amount, &speed);
    CliLabel status(terminal, CliLabel::Role::Status);
    ValueProgressBar file_bar, total_bar;
    ValueButton start_button, check_button;
    ITaskbar *taskbar = nullptr;

    DownloadSettings run_settings(settings.base_address, settings.run_custom,
                                  full_check ? false : settings.auto_run_flag, full_check, &status, &amount, &speed,
                                  &file_bar, &total_bar, &start_button, &check_button, &strings, false, false);

    TDownloaderThread run(true, run_settings, &taskbar, &settings.stored_timestamp);
    run.Start();
    run.WaitFor();
    terminal.finish();

    switch (run.outcome()) {
    case TDownloaderThread::Outcome::UpToDate:
    case TDownloaderThread::Outcome::Updated:
        return exit_done;
    case TDownloaderThread::Outcome::SelfUpdateStarted:
        return exit_self_update;
    default:
        return exit_failed;
    }
}
