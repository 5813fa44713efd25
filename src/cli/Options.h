#pragma once
// launcher-cli's command line.
#include <string>
#include <variant>

namespace cli {

// How much launcher-cli tells: errors only, the status lines and the
// summary, or those and each request with its answer.
enum class Verbosity { quiet, normal, verbose };

struct CliOptions {
    bool full_check = false;  // hash every file instead of trusting the stored time
    std::string folder;       // the client folder to update; empty: the launcher's own
    Verbosity verbosity = Verbosity::normal;
};

// The options given, or the exit code when the program should end at once:
// 0 after printing help or the version, 64 after a usage error.
std::variant<CliOptions, int> parse_cli_options(int argc, char **argv);

}  // namespace cli
