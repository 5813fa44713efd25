/*
 * Sets up launcher-cli's command-line parser with every flag bound into a CliOptions or a local.
 * It then lets platform::parse_command_line decide whether to continue or return an exit code at
 * once. Quiet and verbose are read into two bools and folded into one Verbosity only after a
 * successful parse.
 */
#include "Options.h"

#include "Platform/CommandLine.h"

namespace cli {

std::variant<CliOptions, int> parse_cli_options(int argc, char **argv) {
    CliOptions options;
    CLI::App app("Brings its own folder (the client folder) up to date from the update server stamped into "
                 "this program, without a window: status lines on stdout, messages on stderr.",
                 "launcher-cli");
    app.add_flag("--full-check", options.full_check, "Check every file by its digest instead of by the stored time");
    app.add_option("-C,--folder", options.folder, "Update the client folder DIR instead of this program's own folder")
        ->option_text("DIR");
    bool quiet = false, verbose = false;
    CLI::Option *quiet_flag =
        app.add_flag("-q,--quiet", quiet, "Print nothing but errors (the messages on stderr); the exit status tells the rest");
    app.add_flag("-v,--verbose", verbose, "Also print each address fetched and the server's answer, on stderr")
        ->excludes(quiet_flag);
    platform::add_version_flag(app);
    app.footer("Exit status: 0 done, 1 bad settings, 2 failed, 3 self-update started, "
               "64 the command line was not understood, 130 stopped by Ctrl-C or SIGTERM.");
    // Help, the version and usage errors all end here with the parser's code.
    if (auto exit_code = platform::parse_command_line(app, argc, argv)) return *exit_code;
    options.verbosity = quiet ? Verbosity::quiet : verbose ? Verbosity::verbose : Verbosity::normal;
    return options;
}

}  // namespace cli
