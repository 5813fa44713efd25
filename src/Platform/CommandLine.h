#pragma once
// Command lines by the system's conventions, shared by every program of the
// project: --help and --version print on stdout and end with 0; a usage error
// names the word that was wrong on stderr and ends with 64 (EX_USAGE), so that
// scripts can tell a mistyped command line from a run that failed.
#include <CLI/CLI.hpp>

#include <optional>

namespace platform {

inline constexpr int exit_usage = 64;

// The project's version, as the build system knows it.
const char *project_version();

// Gives `app` the flag --version, which prints "NAME VERSION".
void add_version_flag(CLI::App &app);

// Parses `argv` into `app`. Returns nothing when the program should go on, or
// the exit code when it should end at once: 0 after printing help or the
// version, exit_usage after reporting a usage error.
std::optional<int> parse_command_line(CLI::App &app, int argc, const char *const *argv);

}  // namespace platform
