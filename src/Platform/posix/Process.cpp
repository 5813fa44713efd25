// Processes on POSIX systems.
#include "Process.h"
#include "ProcessSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

// POSIX declares it in no header.
extern char **environ;

namespace platform {

std::string system::executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

int process_id() { return static_cast<int>(getpid()); }

std::vector<std::string> program_arguments(int argc, const char *const *argv) { return {argv, argv + argc}; }

// A running program's file can be replaced here; the launcher's script does it
// once the launcher has ended, so that the new one starts in its place.
bool renames_running_program() { return false; }

int replace_running_program(const std::string &, const std::string &, const std::string &, const std::string &) {
    return ENOTSUP;
}

void exit_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

bool start_detached(const std::string &folder, const std::string &program, const std::vector<std::string> &arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A signal this program ignores (SIGPIPE, see prepare_output) is the
    // started program's to handle as usual.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int rc = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) errno = rc;
    return rc == 0;
}

}  // namespace platform
