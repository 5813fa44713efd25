#pragma once
// The operator's tool: one sub-command per file. Each adds itself, with its
// options, to the program's command line and returns how to run it once the
// command line has been parsed.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace packsmith {

struct Command {
    CLI::App *app;
    std::function<int()> run;  // returns the process exit status
};

Command add_stamp_command(CLI::App &packsmith);    // write the settings resource into a launcher
Command add_show_command(CLI::App &packsmith);     // print a launcher's settings back
Command add_bundle_command(CLI::App &packsmith);   // add resources to an executable (used by the build)
Command add_publish_command(CLI::App &packsmith);  // client folder -> update tree
Command add_serve_command(CLI::App &packsmith);    // serve an update tree over HTTP
Command add_pack_command(CLI::App &packsmith);     // folder of PNG files -> image pack
Command add_keygen_command(CLI::App &packsmith);   // key pair that signs the update list

// Reports a failed run of `command` on stderr; returns the failure status, 1.
int command_failed(const char *command, const std::string &message);

}  // namespace packsmith
