#include "Commands.h"

#include "Platform/CommandLine.h"

#include <cstdio>

int command_failed(const char *command, const std::string &message) {
    std::fprintf(stderr, "packsmith %s: %s\n", command, message.c_str());
    return 1;
}

int main(int argc, char **argv) {
    CLI::App packsmith("The operator's tool of the Brindlefen launcher: stamps settings into a built launcher, "
                       "publishes a client folder as an update tree and serves that tree.",
                       "packsmith");
    packsmith.require_subcommand(1);
    platform::add_version_flag(packsmith);

    const Command commands[] = {
        add_stamp_command(packsmith),   add_show_command(packsmith),  add_bundle_command(packsmith),
        add_publish_command(packsmith), add_serve_command(packsmith), add_pack_command(packsmith),
        add_keygen_command(packsmith),
    };
    const char exit_status[] = "Exit status: 0 done, 1 failed, 64 the command line was not understood.";
    for (const Command &command : commands) command.app->footer(exit_status);
    packsmith.footer(std::string("Run 'packsmith COMMAND --help' for the options of a command.\n") + exit_status);

    if (auto exit_code = platform::parse_command_line(packsmith, argc, argv)) return *exit_code;
    for (const Command &command : commands)
        if (command.app->parsed()) return command.run();
    return platform::exit_usage;
}
