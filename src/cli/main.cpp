// launcher-cli: the update engine without a window. The client folder is the
// launcher's own folder (or the one -C names); settings come from the
// executable's own resources.
#include "BoxLines.h"
#include "CliView.h"
#include "Options.h"

#include "Engine/Run.h"
#include "Messages.h"
#include "Settings.h"
#include "StartupSettings.h"

#include "Platform/Console.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

enum ExitCode { exit_done = 0, exit_bad_settings = 1, exit_failed = 2, exit_self_update = 3, exit_interrupted = 130 };

// The one place where how a run ended becomes the program's exit code.
int exit_code(engine::Outcome outcome) {
    switch (outcome) {
    case engine::Outcome::UpToDate:
    case engine::Outcome::Updated: return exit_done;
    case engine::Outcome::BadAddress: return exit_bad_settings;
    case engine::Outcome::SelfUpdateStarted: return exit_self_update;
    case engine::Outcome::Cancelled: return exit_interrupted;
    default: return exit_failed;
    }
}

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Shows the run until it is over: status lines as they came, the live line at
// its pace, and each notice in its place among them (the run waits for it).
engine::Snapshot show(engine::Run &run, cli::CliView &view) {
    std::uint64_t seen = 0, seen_request = 0;
    while (true) {
        const bool finished = run.finished();
        // A notice is taken before the lines: every line before it is there by then.
        std::optional<engine::Notice> notice = run.take_notice();
        const std::vector<engine::StatusEntry> lines = run.status_lines(seen);
        const engine::Snapshot now = run.snapshot();
        if (view.shows_requests())
            for (const engine::RequestEntry &request : run.requests(seen_request)) {
                view.request(request);
                seen_request = request.number;
            }
        for (const engine::StatusEntry &entry : lines) {
            view.status(entry.line, now);
            seen = entry.number;
        }
        view.progress(now, steady_ns());
        if (notice) {
            view.notice(*notice);
            run.acknowledge();
            continue;
        }
        if (finished) return now;
        run.wait_for_notice(std::chrono::milliseconds(100));
    }
}

}  // namespace

int main(int argc, char **argv) {
    const auto parsed = cli::parse_cli_options(argc, argv);
    if (const int *early_exit = std::get_if<int>(&parsed)) return *early_exit;
    const cli::CliOptions &options = std::get<cli::CliOptions>(parsed);
    platform::prepare_output();
    cli::CliView view(load_language_strings(0), platform::output_is_terminal(), options.verbosity);
    cli::show_boxes_as_lines(view);

    // The client folder is the working folder: data.dat, the lock and every
    // listed file are found there.
    std::error_code absolute_error;
    const std::string folder =
        options.folder.empty()
            ? platform::executable_folder()
            : platform::utf8_of(std::filesystem::absolute(platform::file_path(options.folder), absolute_error));
    if (int error = platform::enter_folder(folder)) {
        view.box(platform::to_utf16(folder + ": " + std::strerror(error)), platform::to_utf16(std::to_string(error)));
        return exit_failed;
    }
    try {
        face::read_settings();
    } catch (const std::exception &error) {
        // With no settings the address check below ends the program.
        platform::message_box(platform::to_utf16(error.what()), u"Error", platform::MsgIcon::Error);
    }

    engine::RunOptions run_options;
    run_options.base_address = stamped::settings.base_address;
    run_options.mirrors = stamped::settings.mirrors;
    run_options.run_custom = stamped::settings.run_custom;
    run_options.client_folder = folder;
    run_options.full_check = options.full_check;
    run_options.settings_flag = options.full_check ? false : stamped::settings.auto_run_flag;
    run_options.stored_timestamp = stamped::settings.stored_timestamp;

    const auto started = std::chrono::steady_clock::now();
    engine::Run run(std::move(run_options));
    // Ctrl-C or a polite kill stops the run at its next chunk; the run then ends
    // as it would after a failure, with nothing half-written under a file's name
    // left unaccounted for. A second one ends the program at once.
    platform::on_stop_request([&run] { run.cancel(); }, exit_interrupted);
    run.start();
    const engine::Snapshot last = show(run, view);
    run.wait();
    const engine::RunResult result = run.result();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    view.finish(last, result, took.count());
    if (result.outcome == engine::Outcome::Cancelled && options.verbosity != cli::Verbosity::quiet)
        std::puts("Update interrupted.");
    return exit_code(result.outcome);
}
