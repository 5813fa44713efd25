/*
 * Entry point that builds the command line with one subcommand per tool action, parses it, and
 * runs whichever subcommand was given.
 */
#include "Commands.h"

#include "Platform/CommandLine.h"

#include <cstdio>

namespace packsmith {

// Prints "packsmith COMMAND: message" on stderr and returns 1, the failed status listed in the
// help footer.
int command_failed(const char *command, const std::string &message) {
    std::fprintf(stderr, "packsmith %s: %s\n", command, message.c_str());
    return 1;
}

}  // namespace packsmith

int main(int argc, char **argv) {
    CLI::App app("The operator's tool of the Brindlefen launcher: stamps settings into a built launcher, "
                       "publishes a client folder as an update tree and serves that tree.",
                       "packsmith");
    app.require_subcommand(1);
    platform::add_version_flag(app);

    const packsmith::Command commands[] = {
        packsmith::add_stamp_command(app),   packsmith::add_show_command(app),  packsmith::add_bundle_command(app),
        packsmith::add_publish_command(app), packsmith::add_serve_command(app), packsmith::add_pack_command(app),
        packsmith::add_keygen_command(app),
    };
    const char exit_status[] = "Exit status: 0 done, 1 failed, 64 the command line was not understood.";
    // Each subcommand's help shows the same exit-status line as the main help.
    for (const packsmith::Command &command : commands) command.app->footer(exit_status);
    app.footer(std::string("Run 'packsmith COMMAND --help' for the options of a command.\n") + exit_status);

    // A value here means parsing already settled the run, as for help, version or a bad command
    // line, and is the exit status.
    if (auto exit_code = platform::parse_command_line(app, argc, argv)) return *exit_code;
    for (const packsmith::Command &command : commands)
        if (command.app->parsed()) return command.run();
    // Reached only when no listed subcommand reports being parsed.
    return platform::exit_usage;
}
